/*
 * Checks how the host layer reads keys and lines, and how its fixed-size text builder handles
 * overflow. Keys and lines are each a table of cases run through one parameterised test, and every
 * case sets up a FakeHost of its own, so no input carries over. The text builder needs no host.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <string>

#include "host/posix/fake_host.h"
#include "host/text.h"

namespace {

struct KeyCase {
  std::string input;
  bool terminal;
  // The byte's value, or -1 at the end of input.
  int key;
};

class ReadKey : public testing::TestWithParam<KeyCase> {};

TEST_P(ReadKey, GivesTheNextByteOrEndOfInput) {
  host::FakeHost fake;
  fake.set_input(GetParam().input);
  fake.set_terminal(GetParam().terminal);
  EXPECT_EQ(fake.read_key(), GetParam().key);
  // Raw mode must be left again on every path, the end of input included.
  EXPECT_EQ(fake.raw_depth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReadKey,
                         testing::Values(KeyCase{"y", true, 'y'}, KeyCase{"y", false, 'y'},
                                         KeyCase{"", true, -1}, KeyCase{"", false, -1},
                                         // Ctrl-D and Ctrl-Z end input at a terminal only.
                                         KeyCase{"\x04", true, -1}, KeyCase{"\x1a", true, -1},
                                         KeyCase{"\x04", false, 4}, KeyCase{"\x1a", false, 26}));

struct LineCase {
  std::string input;
  size_t capacity;
  // What read_line returns: false when there was no input at all, true for an empty line.
  bool any;
  std::string line;
  std::string rest;  // what the next read_line gives
};

class ReadLine : public testing::TestWithParam<LineCase> {};

TEST_P(ReadLine, KeepsABoundedLineWithoutItsEnd) {
  const LineCase& c = GetParam();
  host::FakeHost fake;
  fake.set_input(c.input);
  // The filler and the odd starting length expose a length that was never set: the empty-input
  // case would then compare sixteen '#' with an empty line.
  std::string buffer(c.capacity, '#');
  size_t length = 99;
  ASSERT_EQ(host::read_line(fake, buffer, length), c.any);
  EXPECT_EQ(buffer.substr(0, length), c.line);
  char next[64];
  size_t next_length = 0;
  host::read_line(fake, next, next_length);
  EXPECT_EQ(std::string(next, next_length), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadLine,
    testing::Values(LineCase{"abc\ndef\n", 16, true, "abc", "def"},
                    LineCase{"abc\r\ndef", 16, true, "abc", "def"},
                    LineCase{"a\rb\n", 16, true, "a\rb", ""},
                    LineCase{"last", 16, true, "last", ""}, LineCase{"", 16, false, "", ""},
                    LineCase{"\n", 16, true, "", ""},
                    // The rest of a long line is read and dropped, not kept for later.
                    LineCase{"abcdefgh\nnext\n", 3, true, "abc", "next"},
                    LineCase{"abc\r\n", 3, true, "abc", ""}));

TEST(Text, BuildsMessagesAndDropsWhatDoesNotFit) {
  host::Text<32> text;
  text << "entries: " << 'n' << ' ';
  text.decimal(0).decimal(4294967295u) << ' ';
  // Written as a subtraction because 2147483648 does not fit an int. The whole message would take
  // 34 characters, so the last two digits, 48, are dropped at 32.
  text.signed_decimal(-2147483647 - 1);
  EXPECT_EQ(text.view(), "entries: n 04294967295 -21474836");
  EXPECT_TRUE(text.overflowed());
}

}  // namespace
