// The order of the index: weights, keys, key texts and the tie rule.
#include "pbkconv/index_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pbkconv/rig.h"

namespace {

using pbkconv::collate_compare;
using pbkconv::collation_weight;
using pbkconv_test::first_lines;
using pbkconv_test::Rig;
using Lines = std::vector<std::string>;

const uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}
int compare(const std::string& a, const std::string& b) {
  return collate_compare(bytes(a), static_cast<int>(a.size()), bytes(b),
                         static_cast<int>(b.size()));
}

TEST(CollateCompare, ComparesByWeightThenByLength) {
  EXPECT_EQ(compare("smith", "SMITH"), 0);
  EXPECT_EQ(compare("a", "b"), -1);  // the difference of the weights
  EXPECT_EQ(compare("9", "A"), 0xD2 - 0xD3);
  EXPECT_EQ(compare("ab", "abcd"), -2);                // equal as far as both go: na - nb
  EXPECT_EQ(compare("a ", std::string("a\0", 2)), 0);  // a blank weighs as the zero byte
  EXPECT_EQ(compare("\x82", "e"), 0);                  // é with E
  EXPECT_GT(compare("\x86", "z"), 0);                  // å after Z
  EXPECT_EQ(compare("", ""), 0);
}

// Every byte of one class weighs less than every byte of the next.
TEST(CollationWeight, OrdersTheClassesOfBytes) {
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
  for (const auto& [marked, base] : cases)
    for (char c : marked)
      EXPECT_EQ(collation_weight(static_cast<uint8_t>(c)), collation_weight(base))
          << std::hex << (static_cast<int>(c) & 0xFF);
}

TEST(IndexKey, IsTheWeightsOfTheFirstTwoBytes) {
  EXPECT_EQ(pbkconv::index_key(bytes(std::string("a\0", 2))), 0xD300);
  EXPECT_EQ(pbkconv::index_key(bytes("Ab")), 0xD3D4);
  EXPECT_EQ(pbkconv::index_key(bytes(" 1")), 0x00CA);
}

TEST(KeyText, StopsAtTheFirstZeroOrAfter14Bytes) {
  uint8_t key[15];
  const std::string long_line = "abcdefghijklmnopq";
  pbkconv::make_key_text(bytes(long_line), key);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 15), "abcdefghijklmn" + std::string(1, '\0'));
  const std::string two_lines("ab\0cd\0", 6);
  pbkconv::make_key_text(bytes(two_lines), key);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 15), "ab" + std::string(13, '\0'));
}

// Whole conversions: the first lines of the index, in order.
struct OrderCase {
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
  const pbkconv::PhoneBook book = rig.book();
  ASSERT_TRUE(book.ok) << book.problem;
  EXPECT_EQ(first_lines(book), c.order) << c.what;
}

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
                                               {"Sm", "Small", "Smith", "Smithers", "Smyth"}}));

// Ties among equal texts: the index tells entries apart by first block.
std::vector<int> blocks_in_index_order(Rig& rig) {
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
                {2, 1}}));

TEST(IndexKeySlot, OfAOneCharacterFirstLineEndsInZero) {
  Rig rig;
  ASSERT_EQ(rig.convert("a\n", "y"), 0);
  const std::string file = rig.get("out.pbk");
  EXPECT_EQ(pbkconv_test::word(file, 12), 0xD300);
}

}  // namespace
