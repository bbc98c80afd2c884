/*
 * Checks reading keys and lines, and building bounded text, without a real console. The input
 * tests are tables: each row loads a FakeHost with input, makes one read and compares the result.
 * The line test then reads once more to see where the first read stopped.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <string>

#include "host/posix/fake_host.h"
#include "host/text.h"
#include "tests/support/case_name.h"

namespace {

// The key is the byte's value, or -1 for the end of input.
struct KeyCase {
  std::string input;
  bool terminal;
  int key;
  const char* what;
};

class ReadKey : public testing::TestWithParam<KeyCase> {};

TEST_P(ReadKey, GivesTheNextByteOrEndOfInput) {
  host::FakeHost fake;
  fake.set_input(GetParam().input);
  fake.set_terminal(GetParam().terminal);
  EXPECT_EQ(fake.read_key(), GetParam().key);
  // Raw mode must be balanced on return, also when the read met the end of input.
  EXPECT_EQ(fake.raw_depth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReadKey,
                         testing::Values(KeyCase{"y", true, 'y', "a key at a terminal"},
                                         KeyCase{"y", false, 'y', "a byte from a pipe"},
                                         KeyCase{"", true, -1, "nothing at a terminal"},
                                         KeyCase{"", false, -1, "nothing from a pipe"},
                                         // Ctrl-D and Ctrl-Z end input at a terminal only.
                                         KeyCase{"\x04", true, -1, "Ctrl-D at a terminal"},
                                         KeyCase{"\x1a", true, -1, "Ctrl-Z at a terminal"},
                                         KeyCase{"\x04", false, 4, "Ctrl-D from a pipe"},
                                         KeyCase{"\x1a", false, 26, "Ctrl-Z from a pipe"}),
                         e2e::kByWhat);

// The capacity is the size of the buffer handed to read_line, and any is the answer expected from
// it.
struct LineCase {
  std::string input;
  size_t capacity;
  bool any;
  std::string line;
  std::string rest;  // what the next read_line gives
  const char* what;
};

class ReadLine : public testing::TestWithParam<LineCase> {};

TEST_P(ReadLine, KeepsABoundedLineWithoutItsEnd) {
  const LineCase& c = GetParam();
  host::FakeHost fake;
  fake.set_input(c.input);
  // The '#' filling and the impossible length of 99 expose a length that is wrong or never set:
  // with empty input, an untouched 99 would give sixteen '#' where "" is expected.
  std::string buffer(c.capacity, '#');
  size_t length = 99;
  ASSERT_EQ(host::read_line(fake, buffer, length), c.any);
  EXPECT_EQ(buffer.substr(0, length), c.line);
  char next[64];
  size_t next_length = 0;
  // The answer is not checked, because an empty rest stands both for no further line and for an
  // empty one.
  host::read_line(fake, next, next_length);
  EXPECT_EQ(std::string(next, next_length), c.rest);
}

// With room for 3, "abcdefgh" gives "abc", "defgh" is thrown away and the next read starts at
// "next".
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLine,
    testing::Values(LineCase{"abc\ndef\n", 16, true, "abc", "def", "a line feed ends a line"},
                    LineCase{"abc\r\ndef", 16, true, "abc", "def", "CR LF ends a line"},
                    LineCase{"a\rb\n", 16, true, "a\rb", "", "a lone CR stays in the line"},
                    LineCase{"last", 16, true, "last", "", "the end of input ends a line"},
                    LineCase{"", 16, false, "", "", "no line at the end of input"},
                    LineCase{"\n", 16, true, "", "", "an empty line"},
                    // The rest of a long line is read and dropped, not kept for later.
                    LineCase{"abcdefgh\nnext\n", 3, true, "abc", "next", "a long line is cut"},
                    LineCase{"abc\r\n", 3, true, "abc", "", "a full line keeps its end out"}),
    e2e::kByWhat);

TEST(Text, BuildsMessagesAndDropsWhatDoesNotFit) {
  host::Text<32> text;
  text << "entries: " << 'n' << ' ';
  text.decimal(0).decimal(4294967295u) << ' ';
  // The 23 characters so far leave room for 9 of the 11 in "-2147483648", so the final "48" is
  // lost and the overflow is noted. The value is written as a subtraction because 2147483648 does
  // not fit an int.
  text.signed_decimal(-2147483647 - 1);
  EXPECT_EQ(text.view(), "entries: n 04294967295 -21474836");
  EXPECT_TRUE(text.overflowed());
}

}  // namespace
