// The text forms that every view shares, and the fixed buffer that
// programs without a heap write them into.
#include "keys/sink.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "keys/body_writer.h"
#include "keys/posix/string_sink.h"
#include "tests/keys/body_builder.h"

namespace keys {
namespace {

// The span takes its length from the string, so a NUL inside the bytes is escaped like the others
// instead of ending the text.
std::string escaped(const std::string& bytes) {
  StringSink out;
  write_escaped(out, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return out.text();
}

TEST(Escaping, OneFormForEveryByte) {
  const struct {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"plain text ~", "plain text ~"},
      {"\"quoted\"", "\\\"quoted\\\""},
      {"back\\slash", "back\\\\slash"},
      {std::string("\0\n\r\t", 4), "\\x00\\x0a\\x0d\\x09"},
      {"\x1f\x7f\x80\xe9\xff", "\\x1f\\x7f\\x80\\xe9\\xff"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.bytes), c.text) << c.text;
}

// The digit count both pads and cuts: 0xA in two digits gives 0a, and 0x1234 in two keeps only 34.
// The blanks between the numbers keep their edges visible in the one string compared.
TEST(Numbers, HexIsLowerCaseWithTheDigitsAskedFor) {
  StringSink out;
  write_hex(out, 0xABCDEF, 6);
  out.put(' ');
  write_hex(out, 0xA, 2);
  out.put(' ');
  write_hex(out, 0x1234, 2);  // only the low digits
  out.put(' ');
  write_hex_word(out, 0xF700);
  out.put(' ');
  write_decimal(out, -32768);
  out.put(' ');
  write_decimal(out, 65535);
  EXPECT_EQ(out.text(), "abcdef 0a 34 0xf700 -32768 65535");
}

TEST(BufferSink, KeepsWhatFitsAndSaysWhenItDroppedTheRest) {
  std::array<char, 8> buffer{};
  BufferSink exact(buffer);
  exact.write("12345678");
  EXPECT_EQ(exact.view(), "12345678");
  EXPECT_FALSE(exact.overflowed());

  // Reuses the same buffer, which is fine because exact is not read again. The second write is cut
  // in the middle: after "abcde" three places are left, so "fgh" stays and "ij" is dropped.
  BufferSink over(buffer);
  over.write("abcde");
  over.write("fghij");
  EXPECT_EQ(over.view(), "abcdefgh");
  EXPECT_TRUE(over.overflowed());
}

// Both sinks must hold the same text, including the raw byte 0xE9, which the notation passes
// through unescaped.
TEST(BufferSink, HoldsAWrittenBodyAsTheStringSinkHoldsIt) {
  const auto body = testing::Body().w('a').w(0xF000).w(1).z("h\xe9").w(0xEF00).w(2).bytes;
  std::array<char, 64> buffer{};
  BufferSink out(buffer);
  EXPECT_TRUE(write_body(body, out, Layout::kOneLine));
  EXPECT_EQ(out.view(), body_string(body));
  EXPECT_EQ(out.view(), "a{LET;%b;h\xe9}{TYPE;%c}");
}

}  // namespace
}  // namespace keys
