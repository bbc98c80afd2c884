// The order of the index: weights, keys, key texts and the tie rule.
#include "pbkconv/index_order.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/pbkconv/linear_index.h"
#include "tests/pbkconv/rig.h"
#include "tests/support/e2e.h"

namespace {

using pbkconv::collate_compare;
using pbkconv::collation_weight;
using pbkconv_test::first_lines;
using pbkconv_test::Rig;
using Lines = std::vector<std::string>;

// The pointer is valid only as long as the string. A temporary passed here lives to the end of the
// full expression, which is enough for a call that takes the pointer as its argument.
const uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}
// The lengths come from size(), so zero bytes inside a string take part in the comparison.
int compare(const std::string& a, const std::string& b) {
  return collate_compare(bytes(a), static_cast<int>(a.size()), bytes(b),
                         static_cast<int>(b.size()));
}

TEST(CollateCompare, ComparesByWeightThenByLength) {
  EXPECT_EQ(compare("smith", "SMITH"), 0);
  EXPECT_EQ(compare("a", "b"), -1);  // the difference of the weights
  // 9 has the highest weight of the digits and A the lowest of the letters, with nothing between
  // them, so the result is -1.
  EXPECT_EQ(compare("9", "A"), 0xD2 - 0xD3);
  EXPECT_EQ(compare("ab", "abcd"), -2);                // equal as far as both go: na - nb
  EXPECT_EQ(compare("a ", std::string("a\0", 2)), 0);  // a blank weighs as the zero byte
  EXPECT_EQ(compare("\x82", "e"), 0);                  // é with E
  EXPECT_GT(compare("\x86", "z"), 0);                  // å after Z
  EXPECT_EQ(compare("", ""), 0);
}

// Every byte of one class weighs less than every byte of the next.
TEST(CollationWeight, OrdersTheClassesOfBytes) {
  // The cast to uint8_t is needed for bytes from 0x80 up, which are negative where char is signed.
  auto max_of = [](const std::string& set) {
    int m = 0;
    for (char c : set) m = std::max<int>(m, collation_weight(static_cast<uint8_t>(c)));
    return m;
  };
  auto min_of = [](const std::string& set) {
    int m = 255;
    for (char c : set) m = std::min<int>(m, collation_weight(static_cast<uint8_t>(c)));
    return m;
  };
  std::string controls, signs = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x7f", digits = "0123456789";
  // Starts at 1 because the zero byte weighs 0, as the blank and 0xFF do; these three belong to
  // none of the classes compared below.
  for (int b = 1; b < 0x20; ++b) controls.push_back(static_cast<char>(b));
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(collation_weight(' '), 0);
  EXPECT_EQ(collation_weight(0xFF), 0);
  EXPECT_LT(max_of(controls), min_of(signs));
  EXPECT_LT(max_of(signs), min_of(digits));
  EXPECT_LT(max_of(digits), min_of(letters));
  EXPECT_LT(max_of(letters), min_of("\x91\x92"));     // æ Æ after Z
  EXPECT_LT(max_of("\x91\x92"), min_of("\x86\x8f"));  // å Å after æ
}

// Every byte's weight, row by row.
TEST(CollationWeight, MatchesTheWholeTable) {
  // Indexed by the byte itself. The tests of classes and marked letters leave many bytes
  // unchecked; here a change to any single weight fails and names the byte in hex.
  constexpr uint8_t kTable[256] = {
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,  // 0x00
      0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
      0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,  // 0x10
      0x00, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
      0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E,  // 0x20
      0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
      0xD1, 0xD2, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34,  // 0x30
      0x35, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9,
      0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1,  // 0x40
      0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9,
      0xEA, 0xEB, 0xEC, 0x36, 0x37, 0x38, 0x39, 0x3A,  // 0x50
      0x3B, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9,
      0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1,  // 0x60
      0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9,
      0xEA, 0xEB, 0xEC, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,  // 0x70
      0xD5, 0xE7, 0xD7, 0xD3, 0xD3, 0xD3, 0xEF, 0xD5,
      0xD7, 0xD7, 0xD7, 0xDB, 0xDB, 0xDB, 0xD3, 0xEF,  // 0x80
      0xD7, 0xED, 0xED, 0xE1, 0xE1, 0xE1, 0xE7, 0xE7,
      0xEB, 0xE1, 0xE7, 0x41, 0x42, 0x43, 0x44, 0x45,  // 0x90
      0xD3, 0xDB, 0xE1, 0xE7, 0xE0, 0xE0, 0x46, 0x47,
      0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,  // 0xA0
      0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
      0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,  // 0xB0
      0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,
      0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,  // 0xC0
      0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,
      0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,  // 0xD0
      0x80, 0xE5, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86,
      0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E,  // 0xE0
      0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
      0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x00,  // 0xF0
  };
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(collation_weight(static_cast<uint8_t>(b)), kTable[b]) << std::hex << b;
}

TEST(CollationWeight, GivesMarkedLettersTheirBaseLetter) {
  const std::vector<std::pair<std::string, char>> cases = {{"\x80\x87", 'C'},
                                                           {"\x81\x96\x97\x9a\xa3", 'U'},
                                                           {"\x82\x88\x89\x8a\x90", 'E'},
                                                           {"\x83\x84\x85\x8e\xa0", 'A'},
                                                           {"\x8b\x8c\x8d\xa1", 'I'},
                                                           {"\x93\x94\x95\x99\xa2", 'O'},
                                                           {"\x98", 'Y'},
                                                           {"\xa4\xa5", 'N'},
                                                           {"\xe1", 'S'}};
  // Compares the weights with each other instead of with numbers, so it states the rule that a
  // marked letter sorts as its base letter, whatever that letter weighs.
  for (const auto& [marked, base] : cases)
    for (char c : marked)
      EXPECT_EQ(collation_weight(static_cast<uint8_t>(c)), collation_weight(base))
          << std::hex << (static_cast<int>(c) & 0xFF);
}

TEST(IndexKey, IsTheWeightsOfTheFirstTwoBytes) {
  // The first weight goes into the high byte and the second into the low one: a weighs 0xD3 and
  // the zero byte 0, giving 0xD300. Comparing keys as numbers therefore compares the first byte
  // first.
  EXPECT_EQ(pbkconv::index_key(bytes(std::string("a\0", 2))), 0xD300);
  EXPECT_EQ(pbkconv::index_key(bytes("Ab")), 0xD3D4);
  // The blank weighs 0 and the digit 1 weighs 0xCA, so an entry that starts with a blank gets a
  // very low key.
  EXPECT_EQ(pbkconv::index_key(bytes(" 1")), 0x00CA);
}

TEST(KeyText, StopsAtTheFirstZeroOrAfter14Bytes) {
  // 14 bytes of text and a closing zero.
  uint8_t key[15];
  const std::string long_line = "abcdefghijklmnopq";
  pbkconv::make_key_text(bytes(long_line), key);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 15), "abcdefghijklmn" + std::string(1, '\0'));
  const std::string two_lines("ab\0cd\0", 6);
  // The buffer still holds the 14 letters of the first call. Expecting 13 zeros after "ab" shows
  // that the rest is cleared, not just ended by one zero, and that "cd" behind the zero is left
  // out.
  pbkconv::make_key_text(bytes(two_lines), key);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 15), "ab" + std::string(13, '\0'));
}

// Whole conversions: the first lines of the index, in order.
struct OrderCase {
  // Also gives the test its name, through e2e::test_name.
  const char* what;
  std::string input;
  const char* mode;
  Lines order;
};

class IndexOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(IndexOrder, ListsTheEntries) {
  const OrderCase& c = GetParam();
  Rig rig;
  ASSERT_EQ(rig.convert(c.input, c.mode), 0);
  // The file is checked as a whole first, so that a damaged one is reported as such and not as a
  // wrong order.
  ASSERT_TRUE(pbkconv_test::is_sound(rig.checked()));
  const pbkconv::PhoneBook book = rig.book();
  EXPECT_EQ(first_lines(book), c.order) << c.what;
}

// An entry goes in front of those equal to it, so smith, SMITH, Smith come out reversed, and so do
// the equal pairs of Nordic letters. In the key case, b has the key 0xD400 and stands before ba
// with 0xD4D3. The literal "\x82" is kept apart from "a" because a is a hex digit and would become
// part of the escape.
INSTANTIATE_TEST_SUITE_P(Cases, IndexOrder,
                         ::testing::Values(OrderCase{"case does not count; equal ones go in front",
                                                     "smith\nSMITH\nSmith\n",
                                                     "y",
                                                     {"Smith", "SMITH", "smith"}},
                                           OrderCase{"blank, controls, signs, digits, letters",
                                                     "a\n5\n~\n!\n\x01x\n x\n",
                                                     "y",
                                                     {" x", "\x01x", "!", "~", "5", "a"}},
                                           OrderCase{"accented with the base letter",
                                                     "f\n\x82"
                                                     "a\ne\nEb\nd\n",
                                                     "y",
                                                     {"d", "e",
                                                      "\x82"
                                                      "a",
                                                      "Eb", "f"}},
                                           OrderCase{"Nordic letters after Z",
                                                     "\x86\n\x91\nz\n\x8f\n\x92\ny\n",
                                                     "y",
                                                     {"y", "z", "\x92", "\x91", "\x8f", "\x86"}},
                                           OrderCase{"ordered by key before key text",
                                                     "bz\nab\nba\naz\nb\n",
                                                     "y",
                                                     {"ab", "az", "b", "ba", "bz"}},
                                           OrderCase{
                                               "key texts break ties",
                                               "Smyth\nSmith\nSmall\nSmithers\nSm\n",
                                               "y",
                                               {"Sm", "Small", "Smith", "Smithers", "Smyth"}}),
                         [](const auto& info) { return e2e::test_name(info.param.what); });

// Ties among equal texts: the index tells entries apart by first block.
std::vector<int> blocks_in_index_order(Rig& rig) {
  // Entries with equal texts cannot be told apart by their first lines, but their first blocks
  // follow the order of the input: with entries of one block, 1 is the earlier and 2 the later.
  std::vector<int> blocks;
  for (const auto& e : rig.book().entries) blocks.push_back(e.first_block);
  return blocks;
}

struct TieCase {
  const char* what;
  std::string input;
  const char* mode;
  std::vector<int> blocks;
};

class Ties : public ::testing::TestWithParam<TieCase> {};

TEST_P(Ties, PlaceTheLaterEntry) {
  const TieCase& c = GetParam();
  Rig rig;
  ASSERT_EQ(rig.convert(c.input, c.mode), 0);
  EXPECT_EQ(blocks_in_index_order(rig), c.blocks) << c.what;
}

// The 15th byte of the later text meets the zero that ends the earlier one's key text. An o
// outweighs it and puts the later entry behind; a blank or the end of the text weighs the same, so
// the entry goes in front. With several lines, the second line is compared with the zeros filling
// the key text: the digit 2 outweighs them, blanks do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ties,
    ::testing::Values(
        TieCase{"14 characters: equal, the later in front",
                "abcdefghijklmn\nabcdefghijklmn\n",
                "y",
                {2, 1}},
        TieCase{
            "15 characters: the later behind", "abcdefghijklmno\nabcdefghijklmno\n", "y", {1, 2}},
        TieCase{"a blank as 15th weighs as the zero",
                "abcdefghijklmn x\nabcdefghijklmn x\n",
                "y",
                {2, 1}},
        TieCase{"multi-line: the second line counts", "Smith\n1\n----\nSmith\n2\n", "n", {1, 2}},
        TieCase{"multi-line: a second line of blanks weighs nothing",
                "Smith\n  \n----\nSmith\n  \n",
                "n",
                {2, 1}}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

TEST(IndexKeySlot, OfAOneCharacterFirstLineEndsInZero) {
  Rig rig;
  ASSERT_EQ(rig.convert("a\n", "y"), 0);
  const std::string file = rig.get("out.pbk");
  // The high byte is the weight of a, and the low byte that of the zero ending the line, so a line
  // of one character needs no special key.
  EXPECT_EQ(pbkconv_test::word(file, 12), 0xD300);
}

// The index that insert_index builds is the one the plain rule builds.
std::vector<pbkconv_test::EntryText> texts_of(const Lines& lines) {
  // The strings are passed by their iterators, so zero bytes inside them, which separate the lines
  // of an entry, are kept.
  std::vector<pbkconv_test::EntryText> texts;
  for (const std::string& l : lines)
    texts.push_back(pbkconv_test::entry_text({l.begin(), l.end()}));
  return texts;
}

std::vector<int> first_blocks(const std::vector<pbkconv_test::IndexSlot>& slots) {
  std::vector<int> blocks;
  for (const auto& s : slots) blocks.push_back(s.first_block);
  return blocks;
}

// A blank weighs as the end of a line, so the key texts of one run need not
// be in order: "ab d" stays in front of "ab" (a first line with a second),
// and "ab" with a second line "c" goes in front of both, not between them.
TEST(InsertIndex, FollowsTheRuleWhereARunIsOutOfOrder) {
  // All four share the key of "ab". "ab d" goes in front of "abc". "ab", e outweighs "ab d" in the
  // fourth byte and lands behind it, giving 2, 3, 1. "ab", c is lighter there than "ab d" and goes
  // to the very front, although it outweighs the stored key text "ab" of block 3. A search that
  // relied on sorted key texts could be misled by that.
  const Lines lines = {"abc", "ab d", std::string("ab\0e", 4), std::string("ab\0c", 4)};
  const auto texts = texts_of(lines);
  // The plain rule is first held against an order worked out by hand; only then does it serve as
  // the measure for the converter's index.
  EXPECT_EQ(first_blocks(pbkconv_test::linear_index(texts)), (std::vector<int>{4, 2, 3, 1}));
  EXPECT_EQ(pbkconv_test::ConverterIndex().build(texts), pbkconv_test::linear_index(texts));
}

// Lists of 2000 entries: all sharing their first letters, in ascending,
// descending and random order; distinct keys ascending; and random texts
// over a few letters, blanks, accents and line ends, so that long runs of
// equal keys hold key texts in every order.
TEST(InsertIndex, BuildsTheIndexThePlainRuleBuilds) {
  // The fixed seed gives the same lists in every run, so a failure can be repeated.
  std::mt19937 random(2027);
  std::vector<std::vector<pbkconv_test::EntryText>> lists(5);
  char line[32];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(line, sizeof line, "Name%04d, Person %d", i, i);
    lists[0].push_back(pbkconv_test::entry_text({line, line + std::strlen(line)}));
    // Counts from 1999 down to 0, so each new entry belongs in front of all earlier ones.
    std::snprintf(line, sizeof line, "Name%04d", 1999 - i);
    lists[1].push_back(pbkconv_test::entry_text({line, line + std::strlen(line)}));
    // 2000 draws from 10000 numbers may repeat, which brings equal texts and with them the tie
    // rule into the list.
    std::snprintf(line, sizeof line, "Name%04u", static_cast<unsigned>(random() % 10000));
    lists[2].push_back(pbkconv_test::entry_text({line, line + std::strlen(line)}));
    const uint8_t distinct[] = {static_cast<uint8_t>('A' + i / 60),
                                static_cast<uint8_t>(0x80 + i % 60)};
    lists[3].push_back(pbkconv_test::entry_text({distinct, distinct + 2}));
    // Several of these bytes weigh the same: a and A, the three forms of e, and the blank, the
    // zero byte and 0xFF, which all weigh 0. Texts that differ in their bytes thus often compare
    // as equal.
    const uint8_t alphabet[] = {'a', 'A', ' ', 0, 0x82, 'e', 'E', 'b', 0x86, 0xFF, '1', '\t'};
    // The common start gives all 2000 entries one key, so their places depend on the key texts and
    // the tie rule alone.
    std::vector<uint8_t> text = {'S', 'm'};
    // 0 to 23 bytes more, so the texts have 2 to 25 bytes and fall on both sides of the 14 that a
    // key text holds.
    const size_t length = random() % 24;
    for (size_t k = 0; k < length; ++k) text.push_back(alphabet[random() % sizeof alphabet]);
    lists[4].push_back(pbkconv_test::entry_text(text));
  }
  // Each list is built in a new ConverterIndex, so no entry of one list is left over for the next.
  for (size_t l = 0; l < lists.size(); ++l)
    EXPECT_EQ(pbkconv_test::ConverterIndex().build(lists[l]), pbkconv_test::linear_index(lists[l]))
        << "list " << l;
}

}  // namespace
