/*
 * Checks how macro text is cut into tokens, mostly through tables of short texts beside the codes
 * or positions they must give. Each text gets a fresh reader on its own recording resident, so a
 * test can look at the codes, at where the reader stands afterwards, or at the service calls made
 * on the way. Two tests hold the number and word helpers to their edge cases. The last two hold
 * the name index to a plain scan of the same tables and to its rule for names that occur twice.
 */
#include "keystow/token_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "harness.h"
#include "host/ascii.h"
#include "name_scan.h"
#include "protocol/services.h"
#include "tests/keys/body_builder.h"

namespace keystow {
namespace {

using keys::testing::Ext;
using keys::testing::F;
using testing::TokenSetup;
using Codes = std::vector<uint16_t>;

// Marks a token that uses up text but types nothing, such as a tab, a line end or a whole comment.
constexpr uint16_t N = NO_CODE;

struct TokenCase {
  const char* text;
  Codes codes;
};

template <size_t Count>
void expect_codes(const TokenCase (&cases)[Count]) {
  // A new setup for each case keeps one text's position and recorded calls out of the next; the
  // text is printed on failure because the loop hides which row it was.
  for (const TokenCase& c : cases) {
    TokenSetup t(c.text);
    EXPECT_EQ(t.all_codes(), c.codes) << c.text;
  }
}

// A ';' opens a comment only right after a line end. In "x\n;comment {F1}\ny" the first line end
// is one empty token and the comment with its own line end is a second, so {F1} is never read as a
// key. In "x ;y" the ';' is typed.
TEST(TokenReader, LiteralsControlBytesAndComments) {
  const TokenCase cases[] = {
      {"ab{Return}", {'a', 'b', 13}},
      {"a\tb\r\n", {'a', N, 'b', N, N}},
      {"x\n;comment {F1}\ny", {'x', N, N, 'y'}},
      {"x\r;comment", {'x', N, N}},
      {"x ;y", {'x', ' ', ';', 'y'}},
      {"x;y", {'x', ';', 'y'}},
      {"\xE9\x7F", {0xE9, 0x7F}},
      {"}", {'}'}},
  };
  expect_codes(cases);
}

// Where no table has the name, three digits at the end of the word give the character: {Alt065} is
// 65 and {xyz255} is 255. {Alt0} is a name in the extended table, so it stays a key.
TEST(TokenReader, KeyNamesInAnyMixOfCapitals) {
  const TokenCase cases[] = {
      {"{return}{RETURN}{Return}", {13, 13, 13}},
      {"{NUL}", {0}},  // the control table is searched first
      {"{SP}{Esc}{Ctl\\}{Ctl-}{CtlEnter}", {32, 27, 28, 31, 10}},
      {"{F1}{f10}{Alt=}{CtlPgUp}{BACKTAB}", {F(1), F(10), Ext(131), Ext(132), Ext(15)}},
      {"{Alt0}{Alt065}{Chr065}{xyz255}", {Ext(129), 65, 65, 255}},
      {"{Home}{DEL}{ShftF10}{AltF1}", {Ext(71), Ext(83), Ext(93), Ext(104)}},
  };
  expect_codes(cases);
}

TEST(TokenReader, KeyNamesHandTheirNumberToTheResident) {
  TokenSetup t("{NUL}{F10}{Alt=}{CtlPgUp}{Alt065}{Alt0}");
  t.all_codes();
  // Control keys and characters go to the resident as they are, extended keys as the negative of
  // their number in 16 bits: F10 is 68, and 65536 - 68 is 0xFFBC.
  EXPECT_EQ(t.key_code_arguments(), (Codes{0, 0xFFBC, 0xFF7D, 0xFF7C, 65, 0xFF7F}));
}

// When a word is unknown, only the '{' becomes a token and reading goes on right behind it, so the
// rest comes out as plain characters. {Alt06} fails for having two digits where three are needed,
// {D} for having none.
TEST(TokenReader, UnknownBraceWordsAreTypedLiterally) {
  const TokenCase cases[] = {
      {"{Foo}", {'{', 'F', 'o', 'o', '}'}},
      {"{}", {'{', '}'}},  // an empty word never matches an empty slot
      {"{ F1}", {'{', ' ', 'F', '1', '}'}},
      {"{ACCQ}", {'{', 'A', 'C', 'C', 'Q', '}'}},
      {"{D}", {'{', 'D', '}'}},
      {"{Alt06}", {'{', 'A', 'l', 't', '0', '6', '}'}},
      {"{", {'{'}},
  };
  expect_codes(cases);
}

// A keyword may end at ';' as well as at '}', which leaves its arguments to be read next. A longer
// word that merely starts with a keyword, as {CharInX} does, is no match.
TEST(TokenReader, KeywordsAreWholeWordsInAnyCase) {
  const TokenCase cases[] = {
      {"{CharIn}{lineIN}{PASTE}{goto}", {0xFE00, 0xFD00, 0xF600, 0xF400}},
      {"{MENU;", {0xFC00}},
      {"{TEXT;", {0xFB00}},
      {"{if;{let;{Input;{GOSUB;{type;", {0xF500, 0xF000, 0xF200, 0xF300, 0xEF00}},
      {"{CharInX}", {'{', 'C', 'h', 'a', 'r', 'I', 'n', 'X', '}'}},
  };
  expect_codes(cases);
}

// The low byte of the code is the scan code whose character matched, so Q on scan code 16 gives
// 0xFF10. A low byte of 0 means that no scan code matched.
TEST(TokenReader, AcceleratorsSearchTheScanCodes) {
  const TokenCase cases[] = {
      {"{AccQ}{accq}{AccX}{Accx}", {0xFF10, 0xFF10, 0xFF2D, 0xFF2D}},
      {"{AccF1}{AccF2}{AccF9}{AccF10}", {0xFF3B, 0xFF3C, 0xFF43, 0xFF44}},
      {"{Acc1}{Acc-}{Acc;}", {0xFF02, 0xFF0C, 0xFF27}},
      {"{AccQ1}", {0xFF3B}},  // c2 plus 0x30: '1' gives 'a', F1's character
      {"{Acc#}", {0xFF00}},   // no key gives '#'
      {"{Acc\xE9}", {0xFF00}},
  };
  expect_codes(cases);
}

TEST(TokenReader, AcceleratorStopsAtTheFirstMatchingScanCode) {
  TokenSetup q("{AccQ}");
  q.all_codes();
  const auto scans = q.setup.resident.calls_of(protocol::kKeyCharForScan);
  ASSERT_EQ(scans.size(), 16u);
  // The search asks for scan codes from 1 upwards and stops at the match, so Q costs exactly 16
  // calls.
  for (size_t i = 0; i < scans.size(); ++i) EXPECT_EQ(scans[i].args[0], i + 1);

  TokenSetup none("{Acc#}");
  none.all_codes();
  EXPECT_EQ(none.setup.resident.calls_of(protocol::kKeyCharForScan).size(), 83u);
}

// The low byte holds the count, so anything above 255 is held at 255 to leave the high byte 0xFA
// intact. The wrap comes before that limit: 65537 becomes 1 and gives 0xFA01, not 0xFAFF.
TEST(TokenReader, CountTokens) {
  const TokenCase cases[] = {
      {"{D12}{d7}{D0}{D255}", {0xFA0C, 0xFA07, 0xFA00, 0xFAFF}},
      {"{D256}{D9999}", {0xFAFF, 0xFAFF}},  // kept a count
      {"{D65537}", {0xFA01}},               // 16-bit wrap first
      {"{D5x}", {0xFA05}},
  };
  expect_codes(cases);
}

struct SkipCase {
  const char* text;
  size_t position;  // after the first token
};

// Text between the word and its '}' is dropped, so "{F1 junk}x" goes on at 9. A '<' is left for
// the caller: "{F1<ab>}" stops at 3, before the description.
TEST(TokenReader, BraceTokensTakeTheirSeparatorAndClosingBrace) {
  const SkipCase cases[] = {
      {"{F1}x", 4},    {"{F1};x", 5},      {"{F1}}x", 5},       {"{F1};}x", 6},
      {"{F1<ab>}", 3}, {"{F1 junk}x", 9},  {"{F1;x", 4},        {"{F1", 4},
      {"{TEXT;1", 6},  {"{CharIn};}", 10}, {"{Alt065 x}y", 10},
  };
  for (const SkipCase& c : cases) {
    TokenSetup t(c.text);
    EXPECT_EQ(t.reader.read_token(0, std::string(c.text).size()).position, c.position) << c.text;
  }
}

TEST(TokenReader, TheEndBoundsOnlyTheSearchForTheRest) {
  TokenSetup t("{F1 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx}ab");
  Token token = t.reader.read_token(0, 10);
  EXPECT_EQ(token.code, F(1));
  // The search for '}' gives up at 10, and the step over the brace is taken all the same, giving
  // 11.
  EXPECT_EQ(token.position, 11u);  // stopped at the end, then stepped over

  TokenSetup c("x\n;comment\ny");
  // A comment cut off by the end takes no such extra step: it starts at 2 and stops at 6 exactly.
  EXPECT_EQ(c.reader.read_token(2, 6).position, 6u);
}

TEST(TokenReader, ScansStopAtTheEndOfTheText) {
  const char* texts[] = {"{", "{Acc", "{AccQ", "{D1", "{F1", "{Alt06", "{Alt065", "\n;", "{F1;"};
  for (const char* text : texts) {
    TokenSetup t(text);
    const size_t length = std::string(text).size();
    // The end given lies far past each text, so only the text's own length can stop the scans.
    Token token = t.reader.read_token(0, 1000);
    // One past the length is allowed, since the step over a closing brace is taken even where
    // there is none: "{F1" has length 3 and ends at 4.
    EXPECT_LE(token.position, length + 1) << text;
  }
}

// Values wrap to 16 bits and are then read as signed: 70000 - 65536 is 4464, and 40000 - 65536 is
// -25536. Without digits the value is 0, though a sign is still used up, so "- 5" stops at 1.
TEST(SourceText, NumbersSkipBlanksTakeASignAndWrap) {
  const struct {
    const char* text;
    int16_t value;
    size_t position;
  } cases[] = {{"12;", 12, 2},       {" \t-12x", -12, 5}, {"+7", 7, 2},
               {"abc", 0, 0},        {"65536", 0, 5},     {"70000", 4464, 5},
               {"40000", -25536, 5}, {"- 5", 0, 1},       {"", 0, 0}};
  for (const auto& c : cases) {
    testing::ExactText text(c.text);
    const Number n = read_number(text.source(), 0);
    EXPECT_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(n.position, c.position) << c.text;
  }
}

TEST(SourceText, WordsCompareWholeAndWithoutCase) {
  const auto word = [](const char* w, const char* name) {
    return same_word(reinterpret_cast<const uint8_t*>(w), std::string(w).size(), name);
  };
  EXPECT_TRUE(word("return", "Return"));
  EXPECT_TRUE(word("CTL\\", "Ctl\\"));
  EXPECT_FALSE(word("Retur", "Return"));
  EXPECT_FALSE(word("Returns", "Return"));
  EXPECT_FALSE(word("", ""));
  // '[' and '{' differ by 0x20 just as 'A' and 'a' do, so folding every byte that way would
  // wrongly make them alike.
  EXPECT_FALSE(word("[", "{"));  // only A to Z are folded
}

// Every name of the three tables, in other capitals and one character off,
// is found by the index exactly where a scan of the tables finds it.
TEST(TokenReader, NameIndexFindsWhatAScanOfTheTablesFinds) {
  std::vector<std::string> names;
  for (const Keyword& k : keywords()) names.push_back(k.name);
  for (const auto& n : keys::control_key_names) names.push_back(n);
  for (const auto& n : keys::extended_key_names) names.push_back(n);
  // The last word needs its explicit length: it is "SP" with a zero byte behind it, which a plain
  // literal would lose.
  std::vector<std::string> words = {"",  "CtlPrtScX", "CtlPrtSc\r", "[",
                                    "{", "Ctl|",      "ctl\\",      std::string("SP\0", 3)};
  for (const std::string& n : names) {
    std::string lower = n, upper = n;
    for (char& c : lower) c = host::ascii_lower(c);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    words.insert(words.end(), {n, lower, upper, n + "x", n + "\r", "x" + n});
    // An empty name has no last character to drop or flip, and substr(1) would throw on it.
    if (!n.empty()) {
      words.push_back(n.substr(0, n.size() - 1));
      words.push_back(n.substr(1));
      std::string flipped = n;
      flipped.back() = static_cast<char>(flipped.back() ^ 0x20);  // ']' becomes '}', 'Q' 'q'
      words.push_back(flipped);
    }
  }
  int found = 0;
  for (const std::string& w : words) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(w.data());
    const testing::NameSearch scanned = testing::scan_tables(bytes, w.size());
    EXPECT_EQ(testing::index_tables(bytes, w.size()), scanned) << w;
    found += scanned.keyword >= 0 || scanned.control >= 0 || scanned.extended >= 0;
  }
  // Guards against an empty success: if neither search found anything, every comparison above
  // would still hold.
  EXPECT_GT(found, 0);
}

// "nul" stands in both key tables, at 0 and at 3, and each index answers for its own table. Among
// the twins, places 1, 3 and 4 are alike without case, and the lowest must win.
TEST(TokenReader, NameIndexKeepsTheFirstOfTwoNamesSpeltAlike) {
  const auto* word = reinterpret_cast<const uint8_t*>("nul");
  EXPECT_EQ(keys::control_key_index(keys::name_key(word, 3)), 0);
  EXPECT_EQ(keys::extended_key_index(keys::name_key(word, 3)), 3);
  static constexpr const char* kTwins[] = {"b", "Abc", "x", "aBC", "ABC"};
  constexpr keys::NameIndex<5> twins([](size_t i) { return kTwins[i]; });
  EXPECT_EQ(twins.find(keys::name_key("abc")), 1);
  EXPECT_EQ(twins.find(keys::name_key("ab")), -1);
}

}  // namespace
}  // namespace keystow
