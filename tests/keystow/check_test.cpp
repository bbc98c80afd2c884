// The checker over small sources: the exact findings, by line and column,
// for each mistake that the loader passes over without a word.
#include "keystow/posix/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keystow/source_text.h"
#include "keystow/statement_compiler.h"
#include "protocol/layout.h"

namespace keystow {
namespace {

// Keeps the source byte for byte, so an index into the string is also a position in the vector
// that the checker reads.
std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// "LINE:COLUMN: message" for each finding, in order.
std::vector<std::string> findings(const std::string& source) {
  const std::vector<uint8_t> text = bytes_of(source);
  std::vector<std::string> lines;
  for (const Finding& f : check_source(text)) {
    // A finding must point at a byte that exists, so an empty source can have none. The
    // expectation does not stop the loop, and the remaining findings are still listed.
    EXPECT_LT(f.position, text.size());
    const LineColumn at = line_column(text, f.position);
    lines.push_back(std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + f.message);
  }
  return lines;
}

std::string macros(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "!" + std::string(1, static_cast<char>('A' + i % 26 + (i >= 26 ? 32 : 0))) +
            " <-m>\r\nx\r\n*\r\n";
  return text;
}

struct Case {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters and
  // digits.
  const char* name;
  std::string source;
  // Compared as a whole list: a finding too many, one missing or a different order fails the case.
  std::vector<std::string> expected;
};

class CheckCases : public ::testing::TestWithParam<Case> {};

TEST_P(CheckCases, FindsExactly) {
  EXPECT_EQ(findings(GetParam().source), GetParam().expected);
}

// Columns count bytes from one and point at the offending part. In DescriptionTooLong the text
// starts at column 6, its 40 kept characters end at column 45, and 46 is the first one dropped. In
// BodyPastTheLimit each 'x' compiles to a two-byte word, so 4094 of them fill 8188 bytes and the
// one at column 4095 is too many. In ArgumentsPastTheEndOfTheFile the missing number would start
// at column 7, past the last byte, so the finding stays on the ';' at column 6.
const Case kCases[] = {
    {"CleanFile",
     "Text before the first header.\n!{F2} <-Greeting>\r\nHello{Return}{D12}{AccQ}\r\n"
     "{TEXT;5;2;Hi}{IF;%a;yes;{F1}}{IF;1;2;t;{F2}}{LET;%g;v}{INPUT;Name;%c}{TYPE;%c}"
     "{GOSUB;{F1};%a}{MENU;{F1};{F2};}\r\n*\r\n!x <-Ask>\r\n{ } {}\r\n*\r\n",
     {}},
    {"EmptyFile", "", {}},
    {"MisspelledKeyName",
     "!a <-m>\r\nab{Retrun}\r\n*\r\n",
     {"2:3: {Retrun} is no key name or keyword: it is typed literally; did you mean {Return}?"}},
    {"UnknownWordWithoutNearName",
     "!a <-m>\r\n{Xyzzyq}\r\n*\r\n",
     {"2:1: {Xyzzyq} is no key name or keyword: it is typed literally"}},
    {"KeywordMisspelt",
     "!a <-m>\r\n{GOSUV;{F1}}\r\n*\r\n",
     {"2:1: {GOSUV} is no key name or keyword: it is typed literally; did you mean {GOSUB}?"}},
    {"KeyNamedAsElsewhere",
     "!{Enter} <-m>\r\nx\r\n*\r\n",
     {"1:2: {Enter} names no key: the macro's key becomes '{'; did you mean {Return}?"}},
    {"HeaderWithoutLessThan",
     "!a Greeting\r\nx\r\n*\r\n",
     {"1:1: header without '<': the description is blank"}},
    {"NoBlankAfterLessThan",
     "!a <Greeting>\r\nx\r\n*\r\n",
     {"1:5: no blank after '<': the character after it is skipped, so the description is "
      "\"reeting\""}},
    {"DescriptionWithoutGreaterThan",
     "!a <-Greeting\r\nx\r\n*\r\n",
     {"1:4: description without '>': it runs to the end of the file"}},
    {"DescriptionRunsOntoNextLine",
     "!a <-Greet\r\ning>\r\nx\r\n*\r\n",
     {"1:4: description without '>' on its line: it runs on to line 2"}},
    {"DescriptionTooLong",
     "!a <-" + std::string(protocol::kDescriptionSize + 3, 'd') + ">\r\nx\r\n*\r\n",
     {"1:46: description of 43 characters: only the first 40 are kept"}},
    {"MissingEndLine",
     "!a <-one>\r\nx\r\n!b <-two>\r\ny\r\n*\r\n",
     {"3:1: header line inside the body of the macro on line 1: an end line ('*') is missing "
      "before it"}},
    {"EndLinePassedOverAfterGreaterThanAndLineFeed",
     "!a <-one>\n*\n!b <-two>\r\ny\r\n*\r\n",
     {"2:1: end line right after the header is passed over: the macro goes on to the next end "
      "line",
      "3:1: header line inside the body of the macro on line 1: an end line ('*') is missing "
      "before it"}},
    {"TwoMacrosOnOneKey",
     "!{F1} <-one>\r\nx\r\n*\r\n!{f1} <-two>\r\ny\r\n*\r\n",
     {"4:2: two macros on the same key: this one and the one on line 1"}},
    {"CountAbove255",
     "!a <-m>\r\n{D300}\r\n*\r\n",
     {"2:1: a count holds at most 255: 300 counts as 255"}},
    {"AcceleratorWithoutKey",
     "!a <-m>\r\n{AccXY}\r\n*\r\n",
     {"2:1: {AccXY} names no key: the accelerator gets no scan code"}},
    {"BodyPastTheLimit",
     "!a <-m>\r\n" + std::string(kLimitMark / 2 + 1, 'x') + "\r\n*\r\n",
     {"2:4095: the compiled body passes 8188 bytes: the macro is cut here"}},
    {"MoreThan30Macros",
     macros(protocol::kSlotCount + 1),
     {"91:1: more than 30 macros: this one and all after it are not loaded"}},
    {"TextNumbersNotNumbers",
     "!a <-m>\r\n{TEXT;ab;3;hi}\r\n*\r\n",
     {"2:7: TEXT expects a number here; it reads as 0"}},
    {"NumberWithTrailingLetters",
     "!a <-m>\r\n{IF;1;2x;t;{F1}}\r\n*\r\n",
     {"2:7: IF expects a number here; it reads as 0"}},
    {"VariableWithoutPercent",
     "!a <-m>\r\n{LET;g;x}{TYPE;%?}\r\n*\r\n",
     {"2:6: LET expects a variable such as %a here; it reads as 0",
      "2:16: TYPE expects a variable such as %a here; it reads as 0"}},
    {"GosubDigitParameter",
     "!a <-m>\r\n{GOSUB;{F1};%5}\r\n*\r\n",
     {"2:13: GOSUB expects a variable %a to %z here; it reads as 0"}},
    {"StatementNeverClosed",
     "!a <-m>\r\n{INPUT;Name}\r\n*\r\n",
     {"2:1: INPUT has no ';' before the end of the macro: it takes the rest of the body"}},
    {"ArgumentsPastTheEndOfTheFile",
     "!a <-m>\r\n{TEXT;",
     {"2:6: TEXT expects a number here; it reads as 0"}},
};

// Names each test after its row instead of its index, so a failure shows which source it came from
// and inserting a row renames no other test.
INSTANTIATE_TEST_SUITE_P(Sources, CheckCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckSource, ReadsOnlyWhatTheLoaderReads) {
  std::string source = "!a <-m>\r\nx\r\n*\r\n";
  // Pads with blanks up to the loader's read limit, which puts everything appended next just
  // outside it.
  source.resize(kSourceSize, ' ');
  // The line feed makes "!b" start a line, so these bytes would count as a header with a faulty
  // description and a misspelt key name if the checker read them.
  source += "\n!b <bad>\r\n{Retrun}\r\n*\r\n";
  EXPECT_TRUE(findings(source).empty());
}

// Faulty text stands in each place outside a body: before the first header, after the '*' on the
// end line, and on the line below it. {D999} would give a count finding inside a macro.
TEST(CheckSource, TextOutsideMacrosIsNotLookedAt) {
  EXPECT_TRUE(
      findings("{Retrun} <x\r\n!a <-m>\r\nx\r\n* {Retrun} <Greeting>\r\n{D999}\r\n").empty());
}

TEST(LineColumnOf, CountsLinesAndBytesFromOne) {
  const std::vector<uint8_t> text = bytes_of("ab\r\ncd\nef");
  EXPECT_EQ(line_column(text, 0).line, 1u);
  EXPECT_EQ(line_column(text, 0).column, 1u);
  EXPECT_EQ(line_column(text, 4).line, 2u);
  EXPECT_EQ(line_column(text, 5).column, 2u);
  EXPECT_EQ(line_column(text, 8).line, 3u);
  EXPECT_EQ(line_column(text, 8).column, 2u);
}

}  // namespace
}  // namespace keystow
