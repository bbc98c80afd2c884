#include "keys/body_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "keys/string_sink.h"
#include "tests/keys/body_builder.h"

namespace keys {
namespace {

using keys::testing::Body;
using keys::testing::F;

// Decodes from a copy that ends exactly where the body ends, so that the
// sanitizer sees any read past it.
std::string decode(const std::vector<uint8_t>& bytes) {
  auto copy = std::make_unique<uint8_t[]>(bytes.size() + 1);
  uint8_t* start = copy.get() + 1;
  std::copy(bytes.begin(), bytes.end(), start);
  return body_string(std::span<const uint8_t>(start, bytes.size()));
}

// The text is nullptr in the table of refused bodies, where it is not read.
struct Case {
  const char* what;
  Body body;
  const char* text;
};

TEST(BodyDecoder, ShowsEveryItemInSourceStyle) {
  const Case cases[] = {
      {"keys", Body().w('a').w('b').w(13), "ab{Return}"},
      {"named keys", Body().w(F(1)).w(' ').w(0).w(27).w(131 * 256), "{F1} {NUL}{Esc}{Alt=}"},
      {"brace and high characters", Body().w('{').w(200).w('}'), "{Chr123}{Chr200}}"},
      {"unnamed code", Body().w(0x0100).w(0xFFFF), "{0x0100}{0xffff}"},
      {"plain statements", Body().w(0xFE00).w(0xFD00).w(0xF600).w(0xF400),
       "{CharIn}{LineIn}{PASTE}{GOTO}"},
      {"counts", Body().w(0xFA0C).w(0xFA00).w(0xFAFF), "{D12}{D0}{D255}"},
      {"accelerators", Body().w(0xFF10).w(0xFF3C).w(0xFF44).w(0xFF08).w(0xFF0C),
       "{AccQ}{AccF2}{AccF10}{Acc7}{Acc-}"},
      {"accelerators without a letter form", Body().w(0xFF00).w(0xFF01).w(0xFF47).w(0xFF53),
       "{Acc#0}{Acc#1}{Acc#71}{Acc#83}"},
      {"text", Body().w(0xFB00).w(76).w(19).w(5).s("Hey\r\n").w(0xF700), "{TEXT;76;19;\"Hey\"}"},
      {"text with negative numbers", Body().w(0xFB00).w(0xFFFD).w(0).w(2).s("\r\n").w(0xF700),
       "{TEXT;-3;0;\"\"}"},
      {"if by numbers, as written", Body().w(0xF500).w(20).w(10).z("abc").w(F(2)),
       "{IF;10;20;\"abc\";{F2}}"},
      {"if by variable", Body().w(0xF500).w(0xFFFF).w(51).z("yes").w(F(1)), "{IF;%3;\"yes\";{F1}}"},
      {"let", Body().w(0xF000).w(1).z("hello"), "{LET;%b;\"hello\"}"},
      {"input drops its pad blank", Body().w(0xF200).z("Name ").w(2), "{INPUT;\"Name\";%c}"},
      {"input with odd prompt", Body().w(0xF200).z("Names").w(25), "{INPUT;\"Names\";%z}"},
      {"gosub with parameters", Body().w(0xF300).w(0).w(25).w(0xFFFF).w(F(1)),
       "{GOSUB;{F1};%a;%z}"},
      {"gosub without parameters", Body().w(0xF300).w(0xFFFF).w('x'), "{GOSUB;x}"},
      {"menu", Body().w(0xFC00).w(F(1)).w(F(2)).w(0xF800).w('a'), "{MENU;{F1};{F2}}a"},
      {"empty menu", Body().w(0xFC00).w(0xF800), "{MENU}"},
      {"type", Body().w(0xEF00).w(0), "{TYPE;%a}"},
      {"odd variable numbers", Body().w(0xEF00).w(26).w(0xEF00).w(48), "{TYPE;%#26}{TYPE;%0}"},
      {"words at odd positions", Body().w(0xF000).w(2).z("ab").w('q').w(0xF200).z("P").w(3),
       "{LET;%c;\"ab\"}q{INPUT;\"P\";%d}"},
      {"escapes in texts", Body().w(0xF000).w(0).z("a\"b\\c\td\xE9"),
       "{LET;%a;\"a\\\"b\\\\c\\x09d\\xe9\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.body.bytes), c.text) << c.what;
}

TEST(BodyDecoder, ShowsWhatDoesNotDecodeAsHexWords) {
  const Case cases[] = {
      {"empty", Body(), ""},
      {"odd last byte", Body().w('a').b(0x41), "a{0x41}"},
      {"text longer than the body", Body().w('a').w(0xFB00).w(76).w(19).w(50).s("Hi"),
       "a{0xfb00}{0x004c}{0x0013}{0x0032}{0x6948}"},
      {"text without its line end", Body().w(0xFB00).w(1).w(2).w(3).s("abc").w(0xF700),
       "{0xfb00}{0x0001}{0x0002}{0x0003}{0x6261}{0x0063}{0xf7}"},
      {"let without its NUL", Body().w(0xF000).w(0).s("ab"), "{0xf000}{0x0000}{0x6261}"},
      {"menu without its end", Body().w(0xFC00).w(F(1)), "{0xfc00}{0x3b00}"},
      {"gosub without its mark", Body().w(0xF300).w(1).w(2), "{0xf300}{0x0001}{0x0002}"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.body.bytes), c.text) << c.what;
}

TEST(BodyDecoder, EveryPrefixOfABodyDecodesWithinItsBytes) {
  const Body full = Body()
                        .w(0xFB00)
                        .w(76)
                        .w(19)
                        .w(5)
                        .s("Hey\r\n")
                        .w(0xF700)
                        .w(0xF500)
                        .w(20)
                        .w(10)
                        .z("abc")
                        .w(F(2))
                        .w(0xF200)
                        .z("Name ")
                        .w(2)
                        .w(0xF300)
                        .w(0)
                        .w(25)
                        .w(0xFFFF)
                        .w(F(1))
                        .w(0xFC00)
                        .w(F(1))
                        .w(0xF800)
                        .w(0xF000)
                        .w(1)
                        .z("hello")
                        .w(0xEF00)
                        .w(0);
  const std::string whole = decode(full.bytes);
  for (size_t n = 0; n <= full.bytes.size(); ++n) {
    std::vector<uint8_t> prefix(full.bytes.begin(), full.bytes.begin() + static_cast<long>(n));
    const std::string text = decode(prefix);
    EXPECT_FALSE(text.empty() && n > 0) << n;
    if (n < full.bytes.size()) {
      EXPECT_NE(text, whole) << n;
    }
  }
  EXPECT_EQ(body_string({}), "");
}

}  // namespace
}  // namespace keys
