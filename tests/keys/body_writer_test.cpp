#include "keys/body_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keys/posix/string_sink.h"
#include "protocol/layout.h"
#include "tests/keys/body_builder.h"

namespace keys {
namespace {

using keys::testing::Body;
using keys::testing::Ext;
using keys::testing::F;

// Writes from a copy that ends exactly where the body ends, so that the
// sanitizer sees any read past it.
std::optional<std::string> written(const std::vector<uint8_t>& bytes,
                                   Layout layout = Layout::kOneLine) {
  auto copy = std::make_unique<uint8_t[]>(bytes.size() + 1);
  uint8_t* start = copy.get() + 1;
  std::copy(bytes.begin(), bytes.end(), start);
  return body_string(std::span<const uint8_t>(start, bytes.size()), layout);
}

struct Case {
  const char* what;
  Body body;
  const char* text;
};

TEST(BodyNotation, WritesEveryItemAsTheCompilerReadsIt) {
  const Case cases[] = {
      {"keys", Body().w('a').w('b').w(13), "ab{Return}"},
      {"named keys", Body().w(F(1)).w(' ').w(0).w(27).w(Ext(131)), "{F1} {NUL}{Esc}{Alt=}"},
      {"brace and high characters", Body().w('}').w('{').w(200).w(127),
       "}{Chr123}{Chr200}{Chr127}"},
      {"extended keys without a name that reaches them", Body().w(Ext(3)).w(Ext(1)).w(Ext(132)),
       "{Chr65533}{Chr65535}{CtlPgUp}"},
      {"what a brace token would take with it", Body().w(F(1)).w(';').w(F(2)).w('}').w('x').w(';'),
       "{F1}{Chr059}{F2}{Chr125}x;"},
      {"plain statements", Body().w(0xFE00).w(0xFD00).w(0xF600).w(0xF400),
       "{CharIn}{LineIn}{PASTE}{GOTO}"},
      {"counts", Body().w(0xFA0C).w(0xFA00).w(0xFAFF), "{D12}{D0}{D255}"},
      {"accelerators", Body().w(0xFF10).w(0xFF3C).w(0xFF44).w(0xFF08).w(0xFF0C).w(0xFF27),
       "{AccQ}{AccF2}{AccF10}{Acc7}{Acc-}{Acc;}"},
      {"accelerators of control characters and of none",
       Body().w(0xFF01).w(0xFF1D).w(0xFF39).w(0xFF00), "{AccF\xEB}{AccF\xD0}{Acc }{Acc~}"},
      {"text", Body().w(0xFB00).w(76).w(19).w(5).s("Hey\r\n").w(0xF700), "{TEXT;76;19;Hey}"},
      {"text as it stands", Body().w(0xFB00).w(0xFFFD).w(0).w(6).s("a;\"\\\r\n").w(0xF700),
       "{TEXT;-3;0;a;\"\\}"},
      {"if by numbers, as written", Body().w(0xF500).w(20).w(10).z("abc").w(F(2)),
       "{IF;10;20;abc;{F2}}"},
      {"if by variable", Body().w(0xF500).w(0xFFFF).w(51).z("yes").w(F(1)), "{IF;%3;yes;{F1}}"},
      {"if whose second number is -1", Body().w(0xF500).w(0xFFFF).w(40).z("").w('X'),
       "{IF;40;-1;;{Chr088}}"},
      {"if without a target", Body().w(0xF500).w(0xFFFF).w(0).z("}").w(0xFFFF),
       "{IF;%a;};{Chr256}}"},
      {"if with an accelerator of ';'", Body().w(0xF500).w(0xFFFF).w(0).z("").w(0xFF27),
       "{IF;%a;;{AccF\x0B}}"},
      {"let", Body().w(0xF000).w(1).z("hello;"), "{LET;%b;hello;}"},
      {"input leaves its pad blank to the compiler", Body().w(0xF200).z("Name ").w(2),
       "{INPUT;Name;%c}"},
      {"input with odd prompt", Body().w(0xF200).z("Names").w(25), "{INPUT;Names;%z}"},
      {"input with an empty prompt", Body().w(0xF200).z(" ").w(0), "{INPUT;;%a}"},
      {"input whose prompt starts with a brace", Body().w(0xF200).z("}a ").w(0), "{INPUT;}}a;%a}"},
      {"gosub with parameters", Body().w(0xF300).w(0).w(25).w(0xFFFF).w(F(1)),
       "{GOSUB;{F1};%a;%z}"},
      {"gosub without parameters", Body().w(0xF300).w(0xFFFF).w('x'), "{GOSUB;x}"},
      {"menu", Body().w(0xFC00).w('a').w(F(1)).w(F(2)).w(0xF800).w(';'),
       "{MENU;a;{F1};{F2};}{Chr059}"},
      {"menu ending in a character", Body().w(0xFC00).w(F(1)).w('b').w(0xF800),
       "{MENU;{F1};{Chr098};}"},
      {"empty menu", Body().w(0xFC00).w(0xF800), "{MENU;}"},
      {"type", Body().w(0xEF00).w(0), "{TYPE;%a}"},
      {"digit variables", Body().w(0xEF00).w('0').w(0xF000).w('9').z(""), "{TYPE;%0}{LET;%9;}"},
      {"words at odd positions", Body().w(0xF000).w(2).z("ab").w('q').w(0xF200).z("P").w(3),
       "{LET;%c;ab}q{INPUT;P;%d}"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.body.bytes), c.text) << c.what;
}

TEST(BodyNotation, RefusesBytesThatNoSourceGives) {
  const Case cases[] = {
      {"odd last byte", Body().w('a').b(0x41), nullptr},
      {"no code in the body", Body().w(0xFFFF), nullptr},
      {"a key code outside every key", Body().w(0x0123), nullptr},
      {"an extended key past the last", Body().w(Ext(133)), nullptr},
      {"an accelerator that no token finds", Body().w(0xFF47), nullptr},
      {"a list end alone", Body().w(0xF800), nullptr},
      {"text longer than the body", Body().w(0xFB00).w(76).w(19).w(50).s("Hi"), nullptr},
      {"text without its line end", Body().w(0xFB00).w(1).w(2).w(3).s("abc").w(0xF700), nullptr},
      {"text past its cap", Body().w(0xFB00).w(77).w(0).w(2).s("\r\n").w(0xF700), nullptr},
      {"text holding its closing brace", Body().w(0xFB00).w(1).w(2).w(3).s("}\r\n").w(0xF700),
       nullptr},
      {"text holding an end line", Body().w(0xFB00).w(1).w(2).w(5).s("\n*a\r\n").w(0xF700),
       nullptr},
      {"let without its NUL", Body().w(0xF000).w(0).s("ab"), nullptr},
      {"let holding its closing brace", Body().w(0xF000).w(0).z("a}"), nullptr},
      {"let past the longest text", Body().w(0xF000).w(0).z(std::string(77, 'x')), nullptr},
      {"let of no variable", Body().w(0xF000).w(26).z("a"), nullptr},
      {"if holding a separator", Body().w(0xF500).w(0xFFFF).w(0).z("a;b").w('x'), nullptr},
      {"input with an even prompt", Body().w(0xF200).z("ab").w(0), nullptr},
      {"menu without its end", Body().w(0xFC00).w(F(1)), nullptr},
      {"menu of eleven items",
       Body().w(0xFC00).w(1).w(2).w(3).w(4).w(5).w(6).w(7).w(8).w(9).w(10).w(11).w(0xF800),
       nullptr},
      {"menu holding no code", Body().w(0xFC00).w(0xFFFF).w(0xF800), nullptr},
      {"gosub without its mark", Body().w(0xF300).w(1).w(2), nullptr},
      {"gosub of a digit variable", Body().w(0xF300).w('1').w(0xFFFF).w('x'), nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.body.bytes), std::nullopt) << c.what;
  EXPECT_EQ(written({}), "");
}

TEST(BodyNotation, InLinesBreaksAfterEnterAndBeforeALongLineEnds) {
  EXPECT_EQ(written(Body().w('a').w(13).w('b').w(13).bytes, Layout::kLines),
            "a{Return}\nb{Return}");
  Body long_line;
  for (int i = 0; i < 80; ++i) long_line.w('x');
  EXPECT_EQ(written(long_line.bytes, Layout::kLines),
            std::string(72, 'x') + "\n" + std::string(8, 'x'));
  // What would comment a line out, end the body or start a macro there.
  EXPECT_EQ(written(Body().w(';').w('*').w('!').w(13).w(';').w('*').bytes, Layout::kLines),
            "{Chr059}*!{Return}\n{Chr059}*");
  EXPECT_EQ(written(Body().w('*').bytes, Layout::kLines), "{Chr042}");
  EXPECT_EQ(written(Body().w(F(1)).w(13).w('}').bytes, Layout::kLines), "{F1}{Return}\n}");
}

TEST(BodyNotation, EveryPrefixOfABodyIsReadWithinItsBytes) {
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
  const auto whole = written(full.bytes);
  ASSERT_TRUE(whole.has_value());
  for (size_t n = 0; n < full.bytes.size(); ++n) {
    std::vector<uint8_t> prefix(full.bytes.begin(), full.bytes.begin() + static_cast<long>(n));
    EXPECT_NE(written(prefix), whole) << n;
  }
}

TEST(KeyToken, WritesEveryKeyAHeaderCanHold) {
  const struct {
    uint16_t key;
    const char* text;
  } cases[] = {
      {'a', "a"},         {';', ";"},         {'!', "!"},       {' ', "{SP}"},
      {'{', "{Chr123}"},  {13, "{Return}"},   {F(10), "{F10}"}, {protocol::kNoKey, "{Chr256}"},
      {0xFF27, "{Acc;}"}, {0xFC00, "{MENU}"}, {0xFA05, "{D5}"}, {Ext(3), "{Chr65533}"},
  };
  for (const auto& c : cases) {
    StringSink out;
    EXPECT_TRUE(write_key_token(out, c.key)) << c.key;
    EXPECT_EQ(out.text(), c.text) << c.key;
  }
  StringSink none;
  EXPECT_FALSE(write_key_token(none, 0x0123));
  EXPECT_FALSE(write_key_token(none, 0xFF47));
  EXPECT_EQ(none.text(), "");
}

}  // namespace
}  // namespace keys
