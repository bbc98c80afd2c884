// Reading a phone-book file back: the checks of its structure and the
// listing of pbkdump.
#include "pbkconv/posix/phone_book.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include "tests/pbkconv/rig.h"
#include "tests/support/e2e.h"

namespace {

using pbkconv_test::Rig;

// The span covers the string's full size, zero bytes included, and points into the string without
// copying it.
pbkconv::CheckedBook check(const std::string& file) {
  return pbkconv::read_phone_book(
      std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
}

// The book of a sound file; a damaged one fails the test.
pbkconv::PhoneBook read(const std::string& file) {
  const pbkconv::CheckedBook checked = check(file);
  // A non-fatal check, since a fatal one cannot be used in a function that returns a value. The
  // caller then goes on with an empty book.
  EXPECT_TRUE(pbkconv_test::is_sound(checked));
  const auto* book = std::get_if<pbkconv::PhoneBook>(&checked);
  return book ? *book : pbkconv::PhoneBook{};
}

// Stores the low byte first: 0x4002 becomes 02 40. Both bytes must already lie inside the file, as
// nothing is appended.
void set_word(std::string& file, size_t offset, int value) {
  file[offset] = static_cast<char>(value & 0xFF);
  file[offset + 1] = static_cast<char>(value >> 8 & 0xFF);
}

// Three entries of 1, 2 and 1 blocks: b (block 1), a... (2 and 3), c (4).
std::string good_file() {
  // The middle entry has 71 characters and a closing zero, 72 bytes in all, which is too much for
  // one block of 72 that also holds the entry's own fields.
  Rig rig;
  EXPECT_EQ(rig.convert("b\na" + std::string(70, 'x') + "\nc\n"), 0);
  return rig.get("out.pbk");
}

TEST(ReadPhoneBook, ListsAGoodFileInIndexOrder) {
  const std::string file = good_file();
  ASSERT_TRUE(pbkconv_test::is_sound(check(file)));
  const pbkconv::PhoneBook book = read(file);
  ASSERT_EQ(book.entries.size(), 3u);
  EXPECT_EQ(book.block_count, 4);
  // Index order is a, b, c, while blocks follow input order, hence 2, 1, 4.
  EXPECT_EQ(book.entries[0].first_block, 2);
  EXPECT_EQ(book.entries[0].text.size(), 72u);
  EXPECT_EQ(book.entries[1].first_block, 1);
  EXPECT_EQ(book.entries[2].first_block, 4);
  EXPECT_EQ(book.trailing_bytes, 0u);
}

TEST(ReadPhoneBook, CountsBytesAfterTheLastBlock) {
  const std::string file = good_file() + "tail";
  EXPECT_TRUE(pbkconv_test::is_sound(check(file)));
  const pbkconv::PhoneBook book = read(file);
  EXPECT_EQ(book.trailing_bytes, 4u);
}

struct Damage {
  const char* what;
  // Changes a sound file in place. Each case gets a fresh one, so damages do not add up.
  std::function<void(std::string&)> harm;
  const char* problem;  // part of the message
};

class Damaged : public ::testing::TestWithParam<Damage> {};

TEST_P(Damaged, IsRefusedWithItsProblem) {
  std::string file = good_file();
  GetParam().harm(file);
  const pbkconv::CheckedBook checked = check(file);
  // The namespace is spelled out because the test's own Damage hides the library's type of that
  // name.
  const auto* damage = std::get_if<pbkconv::Damage>(&checked);
  ASSERT_NE(damage, nullptr);  // a damaged file gives no book, so no entries either
  EXPECT_NE(damage->problem.find(GetParam().problem), std::string::npos) << damage->problem;
}

// Blocks count from 1 behind a header of 8010 bytes, so block n starts at 8010 + (n - 1) * 72:
// 8082 and 8226 here.
const size_t kBlock2 = 8010 + 72, kBlock4 = 8010 + 3 * 72;

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    ::testing::Values(
        Damage{"short header", [](std::string& f) { f.resize(8009); }, "shorter than its 8010"},
        Damage{"block counts", [](std::string& f) { set_word(f, 2, 3); }, "block counts differ"},
        Damage{"word 4", [](std::string& f) { set_word(f, 4, 1); }, "offsets 4 and 6"},
        Damage{"no bit 14", [](std::string& f) { set_word(f, 8, 3); }, "bit 14 alone"},
        Damage{"bit 15", [](std::string& f) { set_word(f, 8, 0xC003); }, "bit 14 alone"},
        Damage{"count over 2000", [](std::string& f) { set_word(f, 8, 0x4000 + 2001); },
               "is over 2000"},
        Damage{"short block", [](std::string& f) { f.pop_back(); }, "ends before block 4"},
        Damage{"text length", [](std::string& f) { set_word(f, kBlock4 + 10, 421); },
               "block 4: text length 421"},
        Damage{"continuation", [](std::string& f) { set_word(f, kBlock2, 4); },
               "block 2: continuation 1 is 4, expected 3"},
        Damage{"missing continuation", [](std::string& f) { set_word(f, kBlock2, 0); },
               "block 2: continuation 1 is 0, expected 3"},
        Damage{"past the last block", [](std::string& f) { set_word(f, kBlock4 + 10, 61); },
               "block 4: the entry runs past"},
        Damage{"count", [](std::string& f) { set_word(f, 8, 0x4002); }, "counts 2 entries"},
        Damage{"slot block", [](std::string& f) { set_word(f, 10, 3); },
               "index slot 0 names block 3"},
        Damage{"slot again", [](std::string& f) { set_word(f, 14, 2); }, "block 2 again"},
        Damage{"slot key", [](std::string& f) { set_word(f, 12, 0xD3D3); }, "index slot 0: key"},
        Damage{"order",
               [](std::string& f) {
                 std::swap_ranges(f.begin() + 10, f.begin() + 14, f.begin() + 14);
               },
               "index slot 1 is out of order"},
        Damage{"slot past the count", [](std::string& f) { set_word(f, 10 + 4 * 3, 1); },
               "index slot 3 lies past the entry count"}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

TEST(EntryLines, SplitsAtZeroBytesAndKeepsACutLastLine) {
  // Two zeros in a row enclose an empty line, which is kept. The explicit size keeps the literal
  // from ending at the first zero.
  const std::string text("ab\0\0cd", 6);
  EXPECT_EQ(pbkconv::entry_lines({text.begin(), text.end()}),
            (std::vector<std::string>{"ab", "", "cd"}));
}

TEST(Cp437ToUtf8, ShowsTheCodePage) {
  EXPECT_EQ(pbkconv::cp437_to_utf8("J\x94rg \x82t\x91"), "J\u00f6rg \u00e9t\u00e6");
  EXPECT_EQ(pbkconv::cp437_to_utf8("\xdb\xe1\xff"), "\u2588\u00df\u00a0");
  // Control bytes come out as a visible backslash escape with two uppercase hex digits, so a tab
  // cannot upset the listing.
  EXPECT_EQ(pbkconv::cp437_to_utf8("a\tb\x7f"), "a\\x09b\\x7F");
}

// The numbers on the left are places in the index, not blocks: the entry listed first was second
// in the input. Further lines of an entry are indented to line up with its first.
TEST(DumpText, ListsEachEntrysLines) {
  Rig rig;
  ASSERT_EQ(rig.convert("Smith, Ann\n555 0101\n----\nJ\x94rg\n\n", "n"), 0);
  EXPECT_EQ(pbkconv::dump_text("out.pbk", rig.book()),
            "out.pbk: 2 entries in 2 blocks\n"
            "   1  J\u00f6rg\n"
            "\n"
            "   2  Smith, Ann\n"
            "      555 0101\n");
}

}  // namespace
