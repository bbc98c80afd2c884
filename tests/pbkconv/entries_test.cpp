// Cutting the input into entries: line ends, the two modes, the 420-byte
// limit, the line-fit check and the truncation warning.
#include "pbkconv/entries.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "binding/segment.h"
#include "tests/pbkconv/rig.h"
#include "tests/support/e2e.h"

namespace {

using pbkconv_test::Rig;
using pbkconv_test::texts_in_input_order;
using Texts = std::vector<std::string>;

// The zero is added as a counted string, since a "\0" literal would be read as an empty one.
std::string z(const std::string& line) {
  return line + std::string(1, '\0');
}
std::string xs(int n) {
  return std::string(static_cast<size_t>(n), 'x');
}

// A failed conversion is reported with the program's output, and the texts are still compared. The
// book is sorted, so the texts are put back in input order first.
Texts converted(const std::string& input, const std::string& mode) {
  Rig rig;
  EXPECT_EQ(rig.convert(input, mode), 0) << rig.out();
  EXPECT_TRUE(pbkconv_test::is_sound(rig.checked()));
  return texts_in_input_order(rig.book());
}

struct InputCase {
  const char* what;
  std::string input;
  const char* mode;
  Texts texts;
};

class Entries : public ::testing::TestWithParam<InputCase> {};

TEST_P(Entries, CutAsExpected) {
  const InputCase& c = GetParam();
  EXPECT_EQ(converted(c.input, c.mode), c.texts) << c.what;
}

// CR LF counts as one line end, and so does a lone CR or LF, which makes LF CR two. The cases that
// count empty lines run in mode n, because mode y skips them: a, LF, CR, b gives a, an empty line
// and b.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, Entries,
    ::testing::Values(
        InputCase{"LF", "Smith\nJones\n", "y", {z("Smith"), z("Jones")}},
        InputCase{"CR LF", "Smith\r\nJones\r\n", "y", {z("Smith"), z("Jones")}},
        InputCase{"lone CR", "Smith\rJones\r", "y", {z("Smith"), z("Jones")}},
        InputCase{"no final line end", "Smith\nJones", "y", {z("Smith"), z("Jones")}},
        InputCase{"final lone CR", "Smith\nJones\r", "y", {z("Smith"), z("Jones")}},
        InputCase{"CR CR keeps an empty line", "a\r\rb\r\n", "n", {z("a") + z("") + z("b")}},
        InputCase{"LF CR is two line ends", "a\n\rb", "n", {z("a") + z("") + z("b")}},
        InputCase{"mixed ends", "a\r\nb\nc\rd", "n", {z("a") + z("b") + z("c") + z("d")}},
        InputCase{"only line ends", "\r\n\n\r", "y", {}}, InputCase{"empty input", "", "n", {}},
        InputCase{
            "tab, Ctrl-Z and high bytes are plain", "a\tb\x1a\xff\n", "y", {z("a\tb\x1a\xff")}}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

// The input with a zero byte needs its length of 6 given, or the literal would end at the zero.
// The kept text is 6 bytes long too: ab, the zero, and three more zeros where c, d and the line's
// end would be.
INSTANTIATE_TEST_SUITE_P(
    SingleLine, Entries,
    ::testing::Values(InputCase{"empty lines are skipped",
                                "\n\nabcdefghijklmn\n\nzz\n",
                                "y",
                                {z("abcdefghijklmn"), z("zz")}},
                      InputCase{"a line of blanks is an entry", "  \n", "y", {z("  ")}},
                      InputCase{"a zero byte ends what is kept of a line",
                                std::string("ab\0cd\n", 6),
                                "y",
                                {z("ab") + std::string(3, '\0')}}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

// The first line of an entry is taken as text even when it is a separator; only a later line that
// begins with four dashes ends the entry. In a, ----, ----, b, ---- the first separator ends a,
// the second opens the next entry and the third ends it. ----x separates as well, --- does not.
INSTANTIATE_TEST_SUITE_P(
    MultiLine, Entries,
    ::testing::Values(InputCase{"two entries", "a\nb\n----\nc\n", "n", {z("a") + z("b"), z("c")}},
                      InputCase{"a second separator starts an entry",
                                "a\n----\n----\nb\n----\n",
                                "n",
                                {z("a"), z("----") + z("b")}},
                      InputCase{"empty lines inside stay",
                                "a\n\nb\n\n----\nc",
                                "n",
                                {z("a") + z("") + z("b") + z(""), z("c")}},
                      InputCase{
                          "empty lines before an entry are skipped", "\n\na\n", "n", {z("a")}},
                      InputCase{"the first four bytes decide",
                                "a\n----x\nb\n---\nc\n",
                                "n",
                                {z("a"), z("b") + z("---") + z("c")}},
                      InputCase{"a separator first in the file is a first line",
                                "----\na\n----\n",
                                "n",
                                {z("----") + z("a")}},
                      InputCase{"separators only", "----\n----\n", "n", {z("----")}}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

// Line-fit cases: the kept text (length and bytes) and whether it was warned.
struct FitCase {
  const char* what;
  std::string input;
  const char* mode;
  std::string text;
  bool warned;
};

class LineFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(LineFit, KeepsWhatFits) {
  const FitCase& c = GetParam();
  Rig rig;
  ASSERT_EQ(rig.convert(c.input, c.mode), 0);
  const Texts texts = texts_in_input_order(rig.book());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].size(), c.text.size()) << c.what;
  EXPECT_EQ(texts[0], c.text) << c.what;
  EXPECT_EQ(rig.out().find("Warning: Truncated entry") != std::string::npos, c.warned) << c.what;
}

std::string lines_of(int count, const std::string& line) {
  std::string input;
  for (int i = 0; i < count; ++i) input += line + "\n";
  return input;
}

std::string short_lines(int count) {
  std::string input;
  for (int i = 0; i < count; ++i) input += std::string(1, static_cast<char>('a' + i)) + "\n";
  return input;
}

// Two bytes for each line, so short_text(7) is 14 bytes and its first 13 are everything but the
// last zero.
std::string short_text(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += z(std::string(1, static_cast<char>('a' + i)));
  return text;
}

std::string repeated(int count, const std::string& piece) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// A text may take seven display lines, and the empty line behind a final zero counts as one. 366
// x's and their zero are five lines of 61, one of 62 and the empty line. With 367 the zero falls
// in line seven, the empty line would be the eighth, and the zero is dropped. Seven lines of 61
// first meet the 420 bytes: 6 * 62 = 372, then 47 x's and a zero, which is lost, leaving 419. A
// cut seventh line is filled to 61 bytes despite blanks: 6 * 41 + 61 = 307.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineFit,
    ::testing::Values(
        FitCase{"61 without a blank: one display line", xs(61) + "\n", "y", z(xs(61)), false},
        FitCase{"62 without a blank: two display lines", xs(62) + "\n", "y", z(xs(62)), false},
        FitCase{"366: six lines of 61 and the empty one", xs(366) + "\n", "y", z(xs(366)), false},
        FitCase{"367 loses its zero byte", xs(367) + "\n", "y", xs(367), true},
        FitCase{"413 keeps all characters", xs(413) + "\n", "y", xs(413), true},
        FitCase{"the 414th character gives way to the zero", xs(414) + "\n", "y", xs(413), true},
        FitCase{"characters past 414 are dropped", xs(500) + "\n", "y", xs(413), true},
        FitCase{"seven lines of 61 meet the 420-byte limit", lines_of(7, xs(61)), "n",
                repeated(6, z(xs(61))) + xs(47), true},
        FitCase{"six short lines stay whole", short_lines(6), "n", short_text(6), false},
        FitCase{"seven short lines lose the final zero", short_lines(7), "n",
                short_text(7).substr(0, 13), true},
        FitCase{"an eighth line is dropped", short_lines(8), "n", short_text(7).substr(0, 13),
                true},
        FitCase{"a long seventh line is cut inside", short_lines(6) + xs(70) + "\n", "n",
                short_text(6) + xs(61), true},
        FitCase{"words wrap after the window's last blank", repeated(9, xs(40) + " ") + "\n", "y",
                repeated(9, xs(40) + " ").substr(0, 307), true},
        FitCase{"a blank at the window's end takes the whole window",
                repeated(5, xs(61) + " ") + xs(61) + "\n", "y",
                z(repeated(5, xs(61) + " ") + xs(61)), false},
        FitCase{"six full windows leave no room for the end", repeated(6, xs(61) + " ") + "\n", "y",
                repeated(6, xs(61) + " "), true}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

// The display-line rules one window at a time.
struct StepCase {
  const char* what;
  std::string text;
  int pos;
  int step;
};

class DisplayStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(DisplayStep, EndsTheLineWhereTheRulesSay) {
  const StepCase& c = GetParam();
  // The memory is static and not cleared between cases, so bytes of an earlier, longer text can
  // lie behind this one; the length passed is what ends the text.
  alignas(16) static std::array<uint8_t, binding::kSegmentSize> memory;
  binding::Segment seg(memory.data());
  const uint16_t text = 0x100;
  std::copy(c.text.begin(), c.text.end(), seg.at(text));
  EXPECT_EQ(pbkconv::display_step(seg, text, c.pos, static_cast<int>(c.text.size())), c.step)
      << c.what;
}

// The window is 62 bytes from pos. The first zero in it ends the line; without one, the last blank
// of a full window does; without either, the line takes 61. With a zero at index 4 and a blank at
// index 1 the step is 5. A tail that runs out without a zero ends one past its end: abc gives 4. A
// blank at index 61 still counts and gives 62; at index 62 it is outside, and the step is 61.
INSTANTIATE_TEST_SUITE_P(
    Rules, DisplayStep,
    ::testing::Values(StepCase{"just after the first zero", z("ab") + z("cd"), 0, 3},
                      StepCase{"a short tail without zero", "abc", 0, 4},
                      StepCase{"the empty line at the end", z("ab"), 3, 1},
                      StepCase{"a zero beats a blank", "a b" + z("c") + xs(70), 0, 5},
                      StepCase{"the last blank of a full window", "a b c" + xs(70), 0, 4},
                      StepCase{"a blank in the 62nd byte", xs(61) + " " + xs(10), 0, 62},
                      StepCase{"a blank just past the window counts not", xs(62) + " ", 0, 61},
                      StepCase{"a zero in the 62nd byte", z(xs(61)) + xs(10), 0, 62},
                      StepCase{"no blank: 61", xs(100), 0, 61},
                      StepCase{"counted from pos", "ab" + z("cd"), 2, 3}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

std::string warning(const std::string& shown) {
  return "\nWarning: Truncated entry beginning with" + std::string(39, ' ') + "\n" +
         std::string(30, ' ') + shown + "\n";
}

const std::string kSingleStart =
    "\n\nConverting Phone book in.txt to out.pbk with single line entries\n";
const std::string kMultiStart =
    "\n\nConverting Phone book in.txt to out.pbk with multi-line entries\n";

TEST(TruncationWarning, ComesBeforeTheDotOfItsEntryWithTheFirst29Characters) {
  Rig rig;
  const std::string first = "0123456789abcdefghijklmnopqrstuvwxyz";
  // The second entry has 36 + 340 = 376 characters without a blank, more than the 366 that fit
  // with their zero, so it is cut. Its warning stands after the dot of the first entry and before
  // its own.
  ASSERT_EQ(rig.convert("ok\n" + first + xs(340) + "\nok\n", "y"), 0);
  EXPECT_EQ(rig.out(), kSingleStart + "." + warning(first.substr(0, 29)) + ".." +
                           "\nNumber of entries converted: 3\n");
}

TEST(TruncationWarning, ShowsAShortFirstLineWhole) {
  Rig rig;
  // The escape \x82 ends at the t because t is no hex digit; a letter from a to f there would be
  // taken into it. With the seven short lines the entry has eight lines, one more than is kept.
  ASSERT_EQ(rig.convert("Ann \x82t\n" + short_lines(7), "n"), 0);
  EXPECT_EQ(rig.out(),
            kMultiStart + warning("Ann \x82t") + "." + "\nNumber of entries converted: 1\n");
}

TEST(TruncationWarning, IsGivenOncePerCutEntry) {
  Rig rig;
  // Nine lines are two too many in each entry, yet each gets a single warning.
  ASSERT_EQ(rig.convert(short_lines(9) + "----\n" + short_lines(9), "n"), 0);
  EXPECT_EQ(rig.out(), kMultiStart + warning("a") + "." + warning("a") + "." +
                           "\nNumber of entries converted: 2\n");
}

}  // namespace
