// The phone-book file byte by byte: header, index, blocks and the order in
// which they are written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/core_services.h"
#include "host/posix/fake_host.h"
#include "pbkconv/converter.h"
#include "pbkconv/file_writer.h"
#include "protocol/services.h"
#include "tests/pbkconv/rig.h"

namespace {

using pbkconv_test::Call;
using pbkconv_test::Rig;
using pbkconv_test::word;

using protocol::kFileRead;
using protocol::kFileSeek;
using protocol::kFileWrite;

// Low byte first: 0x4001 becomes 01 40. The braces pick the constructor that takes a list of
// characters, so zero bytes are kept and the result is two bytes long for every w.
std::string le(int w) {
  return {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8 & 0xFF)};
}
std::string z(const std::string& line) {
  // Appending the literal "\0" would add nothing, as it reads as an empty C string; the counted
  // form adds the byte.
  return line + std::string(1, '\0');
}
std::string xs(int n) {
  return std::string(static_cast<size_t>(n), 'x');
}

// A header: both block counts, the count word as written, the slots.
std::string header(int blocks, int count_word, const std::vector<std::pair<int, int>>& slots) {
  // The count word lands at offset 8 and slot k, counted from 0, at 10 + 4k. Room for 2000 slots
  // makes 10 + 8000 = 8010 bytes, and the resize zeroes the unused ones.
  std::string h = le(blocks) + le(blocks) + le(0) + le(0) + le(count_word);
  for (const auto& [block, key] : slots) h += le(block) + le(key);
  h.resize(8010, '\0');
  return h;
}

std::string block(std::string bytes) {
  // The resize pads short contents with zeros and would also cut longer ones to a block.
  bytes.resize(72, '\0');
  return bytes;
}

// A first block: its continuation numbers, the text length and text 0-59.
std::string first_block(const std::vector<int>& continuations, int length,
                        const std::string& text) {
  std::string b;
  for (int k = 0; k < 5; ++k)
    b += le(k < static_cast<int>(continuations.size()) ? continuations[k] : 0);
  // Five numbers and the length take 12 bytes, which leaves 60 for text. Missing continuations are
  // written as 0.
  return block(b + le(length) + text.substr(0, 60));
}

// Empty lines make no entries, and the header written at the end equals the empty one written
// first.
TEST(FileFormat, NoEntriesGiveTheEmptyHeaderAlone) {
  Rig rig;
  ASSERT_EQ(rig.convert("\n\n"), 0);
  EXPECT_EQ(rig.get("out.pbk"), header(0, 0x4000, {}));
  EXPECT_NE(rig.out().find("\nNumber of entries converted: 0\n"), std::string::npos);
}

TEST(FileFormat, OneEntryOfLength15) {
  Rig rig;
  ASSERT_EQ(rig.convert("abcdefghijklmn\n"), 0);
  const std::string file = rig.get("out.pbk");
  ASSERT_EQ(file.size(), 8082u);
  // Fourteen letters and the zero byte make the length 15. In the expected keys the high byte goes
  // with the first character and the low byte with the second: a gives 0xD3, b gives 0xD4.
  EXPECT_EQ(file, header(1, 0x4001, {{1, 0xD3D4}}) + first_block({}, 15, z("abcdefghijklmn")));
}

// The blocks follow the input while the slots are ordered by key: the second entry starts in block
// 2 but comes first with 0xD3EA, before 0xD400 and 0xD500. A text of one character has 0 as the
// low byte of its key.
TEST(FileFormat, ThreeEntriesOfOneTwoAndOneBlocks) {
  Rig rig;
  const std::string second = "a" + xs(70);
  ASSERT_EQ(rig.convert("b\n" + second + "\nc\n"), 0);
  std::string text = z(second);
  text.resize(132, '\0');
  EXPECT_EQ(rig.get("out.pbk"), header(4, 0x4003, {{2, 0xD3EA}, {1, 0xD400}, {4, 0xD500}}) +
                                    first_block({}, 2, z("b")) + first_block({3}, 72, text) +
                                    block(text.substr(60)) + first_block({}, 2, z("c")));
}

TEST(FileFormat, ASecondBlockHoldsTextFromByte60) {
  Rig rig;
  // In mode n the lines form one text, each ended by its zero byte: 59 + 1 + 1 + 1 = 62. The first
  // line fills the 60 bytes of block 1 exactly, so y opens block 2.
  ASSERT_EQ(rig.convert(xs(59) + "\ny\n", "n"), 0);
  const std::string text = z(xs(59)) + z("y");
  EXPECT_EQ(rig.get("out.pbk"),
            header(2, 0x4001, {{1, 0xEAEA}}) + first_block({2}, 62, text) + block(z("y")));
}

TEST(FileFormat, SixBlocksOfACutEntry) {
  Rig rig;
  std::string input, text;
  for (int i = 0; i < 7; ++i) input += xs(61) + "\n";
  for (int i = 0; i < 6; ++i) text += z(xs(61));
  // Six lines of 62 bytes with their zero bytes make 372, so only 47 of the last line's 61
  // characters remain. The length word says 419, leaving out the zero byte at the very end.
  text += z(xs(47));
  ASSERT_EQ(text.size(), 420u);
  ASSERT_EQ(rig.convert(input, "n"), 0);
  std::string expected = header(6, 0x4001, {{1, 0xEAEA}}) + first_block({2, 3, 4, 5, 6}, 419, text);
  // Continuation k starts at text byte 60 + 72(k - 1): k = 1 at 60, k = 5 at 348, ending at 420.
  for (int k = 1; k <= 5; ++k) expected += block(text.substr(60 + 72 * (k - 1), 72));
  EXPECT_EQ(rig.get("out.pbk"), expected);
}

TEST(FileFormat, BytesPastTheLengthKeepWhatTheCutLeft) {
  Rig rig;
  // Six short lines take 12 bytes, so the 70 characters lie at bytes 12 to 81. The length word
  // stops at 73, yet the block still holds them up to byte 81.
  ASSERT_EQ(rig.convert("a\nb\nc\nd\ne\nf\n" + xs(70) + "\n", "n"), 0);
  const std::string file = rig.get("out.pbk");
  ASSERT_EQ(file.size(), 8010u + 144u);
  EXPECT_EQ(word(file, 8010 + 10), 73);
  // Text bytes 60 to 131: 22 of the 70 and the line's zero byte, then zeros.
  EXPECT_EQ(file.substr(8010 + 72), block(xs(22)));
}

// Text length and the blocks it takes: the file's size and the first
// block's continuation numbers.
TEST(FileFormat, BlocksFollowTheTextLength) {
  // The pairs sit on both sides of each limit 60 + 72n: 132 still fits two blocks, 133 needs a
  // third.
  const std::vector<std::pair<int, int>> cases = {{60, 1},  {61, 2},  {132, 2}, {133, 3},
                                                  {204, 3}, {205, 4}, {276, 4}, {277, 5},
                                                  {348, 5}, {349, 6}, {367, 6}};
  for (const auto& [length, blocks] : cases) {
    Rig rig;
    // One character less than the length, since the zero byte is counted in it.
    ASSERT_EQ(rig.convert(xs(length - 1) + "\n"), 0);
    const std::string file = rig.get("out.pbk");
    EXPECT_EQ(file.size(), 8010u + 72u * blocks) << length;
    EXPECT_EQ(word(file, 0), blocks);
    EXPECT_EQ(word(file, 8010 + 10), length);
    // The entry starts in block 1, so length 133 with its three blocks gives the numbers 2, 3, 0,
    // 0, 0.
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(word(file, 8010 + 2 * (k - 1)), k < blocks ? 1 + k : 0) << length << " " << k;
  }
}

TEST(FileFormat, StopsAt2000EntriesWithoutReadingFurther) {
  std::string input;
  // Starting at 10000 keeps each number at five digits, so each line has the same size and the
  // reads can be counted.
  for (int i = 0; i < 2005; ++i) input += "e" + std::to_string(10000 + i) + "\n";  // 7 bytes
  Rig rig;
  ASSERT_EQ(rig.convert(input), 0);
  const std::string file = rig.get("out.pbk");
  EXPECT_EQ(file.size(), 8010u + 72u * 2000);
  // 0x4000 plus 2000, which is 0x7D0.
  EXPECT_EQ(word(file, 8), 0x47D0);
  EXPECT_TRUE(pbkconv_test::is_sound(rig.checked()));
  // Entry 2001 is read and gets its dot before the limit stops it, so there is one dot more than
  // entries.
  EXPECT_NE(rig.out().find("\n" + std::string(2001, '.') + "\nNumber of entries converted: 2000\n"),
            std::string::npos);
  // The empty header, 2000 blocks, the cut and the final header.
  EXPECT_EQ(rig.calls(kFileWrite).size(), 2003u);     // with the cut behind the last block
  EXPECT_EQ(rig.calls(kFileRead).size(), 2001u * 7);  // up to the end of entry 2001
}

TEST(FileFormat, WritesHeaderBlocksInInputOrderCutsThenHeaderAgain) {
  Rig rig;
  ASSERT_EQ(rig.convert("b\n" + xs(150) + "\n"), 0);
  std::vector<Call> io;
  for (const Call& call : rig.calls())
    if (call.number == kFileSeek || call.number == kFileWrite) io.push_back(call);
  // Checked before the elements are used below: two moves, two headers, one block for b, three for
  // the 151 bytes of the second entry, and the cut.
  ASSERT_EQ(io.size(), 9u);
  // These values are taken from the first calls, so the test fixes no addresses, only that later
  // calls use the same ones. The long entry's blocks are written from places 72 bytes apart, so it
  // lies in memory as it does in the file.
  const int hb = io[0].args[0], seg = io[1].args[2];
  const int head = io[1].args[1], record = io[2].args[1];
  const std::vector<Call> expected = {{kFileSeek, {hb, 0, 0, 0}},
                                      {kFileWrite, {hb, head, seg, 8010}},
                                      {kFileWrite, {hb, record, seg, 72}},
                                      {kFileWrite, {hb, record, seg, 72}},
                                      {kFileWrite, {hb, record + 72, seg, 72}},
                                      {kFileWrite, {hb, record + 144, seg, 72}},
                                      {kFileWrite, {hb, head, seg, 0}},
                                      {kFileSeek, {hb, 0, 0, 0}},
                                      {kFileWrite, {hb, head, seg, 8010}}};
  for (size_t i = 0; i < io.size(); ++i) {
    EXPECT_EQ(io[i].number, expected[i].number) << i;
    EXPECT_EQ(io[i].args, expected[i].args) << i;
  }
}

// write_entry on its own, with a full 420-byte text that no input gives.
TEST(WriteEntry, AFullTextTakesSixBlocksNumberedOnFromTheFirst) {
  Rig rig;
  binding::Binding& b = rig.open_binding();
  host::FakeHost console;
  pbkconv::Converter c(b, console);
  ASSERT_EQ(pbkconv::allocate_work_area(c), pbkconv::Flow::kOn);
  const std::string name = "direct.pbk";
  std::copy(name.begin(), name.end(), c.seg().at(c.output_name));
  c.output_name_length = static_cast<uint16_t>(name.size());
  ASSERT_EQ(binding::FileCreateNew(b, c.output_hb, c.output_name, c.output_name_length, 0, 0), 0);
  c.output_open = true;
  // The new entry must therefore start at block 5, with 6 to 10 as continuations, and leave both
  // block counts at 10.
  c.seg().set_word(c.work.header, 4);  // four blocks written before
  std::string text(420, 'q');
  std::copy(text.begin(), text.end(), c.seg().at(c.work.text()));
  c.seg().set_word(static_cast<uint16_t>(c.work.record + 10), 420);

  ASSERT_EQ(pbkconv::write_entry(c), pbkconv::Flow::kOn);
  // The test created the file itself and set output_open, so that close_files treats the file as
  // open.
  EXPECT_EQ(pbkconv::close_files(c), uint16_t{0});
  // write_entry adds blocks only, so this file has no header in front.
  EXPECT_EQ(rig.get("direct.pbk"), first_block({6, 7, 8, 9, 10}, 420, text) +
                                       block(text.substr(60, 72)) + block(text.substr(132, 72)) +
                                       block(text.substr(204, 72)) + block(text.substr(276, 72)) +
                                       block(text.substr(348, 72)));
  EXPECT_EQ(c.seg().word(c.work.header), 10);
  EXPECT_EQ(c.seg().word(static_cast<uint16_t>(c.work.header + 2)), 10);
  EXPECT_EQ(pbkconv::entry_count(c), 1);
}

// The rule hits the empty header. The same status on the cut is reported as Error 65535, so the
// two writes are judged differently.
TEST(WriteHeader, TakesANegativeStatusAsSuccess) {
  Rig rig({{kFileWrite, 1, 0xFFFF}});
  ASSERT_EQ(rig.convert("a\n"), 0);
  EXPECT_EQ(rig.out().find("Error"), std::string::npos);
  EXPECT_NE(rig.out().find("Number of entries converted: 1"), std::string::npos);
}

}  // namespace
