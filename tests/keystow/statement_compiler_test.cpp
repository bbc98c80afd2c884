/*
 * Checks the bytes that keystrokes and statements compile to, and what happens when a body reaches
 * the size limit or the store is full. Most tests wrap a piece of source in a one-macro text,
 * compile it and compare slot 0 with an expected Body. Statements become an opcode word followed
 * by their operands, with texts stored as bytes between them. The limit tests rest on two numbers:
 * no further token is read from 8188 bytes on, and a statement is kept only if it ends within
 * 8192. The tests on a full store shrink the resident's store and follow the calls that empty the
 * failed slot.
 */
#include "keystow/statement_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "reports.h"
#include "tests/keys/body_builder.h"

namespace keystow {
namespace {

using keys::testing::Body;
using keys::testing::Ext;
using keys::testing::F;
using testing::LoaderSetup;
using Bytes = std::vector<uint8_t>;

// The body stored for a single macro whose body is the given text.
Bytes compiled(const std::string& body, LoaderSetup& loader) {
  // The line break in front of '*' makes it an end line; without it the '*' would be one more key
  // of the body.
  loader.compile("!a\n" + body + "\n*\n");
  return loader.slot(0).body;
}

// Takes a new loader for each source, so no slot or message carries over from the case before.
Bytes compiled(const std::string& body) {
  LoaderSetup loader;
  return compiled(body, loader);
}

struct BodyCase {
  const char* source;
  Body body;
};

template <size_t Count>
void expect_bodies(const BodyCase (&cases)[Count]) {
  // The source is printed with a failure, since the line number is the same for all cases.
  for (const BodyCase& c : cases) EXPECT_EQ(compiled(c.source), c.body.bytes) << c.source;
}

TEST(StatementCompiler, KeystrokesAndSingleWordTokens) {
  // Line breaks and tabs are dropped and blanks are kept. An unknown name such as {Foo} is stored
  // character by character, braces included. A ';' starts a comment in the first column alone:
  // after a blank it is an ordinary key.
  const BodyCase cases[] = {
      {"ab{Return}", Body().w('a').w('b').w(13)},
      {"a b\r\n\tc", Body().w('a').w(' ').w('b').w('c')},
      {"{NUL}{F1}{Alt=}", Body().w(0).w(F(1)).w(Ext(131))},
      {"{CharIn}{LineIn}{PASTE}{GOTO}x", Body().w(0xFE00).w(0xFD00).w(0xF600).w(0xF400).w('x')},
      {"{AccQ}{AccF2}{D12}{d7}", Body().w(0xFF10).w(0xFF3C).w(0xFA0C).w(0xFA07)},
      {"{Foo}", Body().w('{').w('F').w('o').w('o').w('}')},
      {"a\n;comment\n ;b", Body().w('a').w(' ').w(';').w('b')},
      // KeyCodeFor answers 0xFFFF for 300: nothing is stored for it.
      {"a{Chr300}b", Body().w('a').w('b')},
  };
  expect_bodies(cases);
}

TEST(StatementCompiler, Text) {
  // The two numbers are held to at most 76 and 19, while -5 passes through as 0xFFFB and letters
  // read as 0. The length word counts the added line end: "Hey" gives 3 + 2 = 5. Semicolons after
  // the second number's belong to the text.
  const BodyCase cases[] = {
      {"{TEXT;100;30;Hey}", Body().w(0xFB00).w(76).w(19).w(5).s("Hey\r\n").w(0xF700)},
      {"{TEXT;76;19;Hey}", Body().w(0xFB00).w(76).w(19).w(5).s("Hey\r\n").w(0xF700)},
      {"{TEXT; -5;\t3;a;b}x", Body().w(0xFB00).w(0xFFFB).w(3).w(5).s("a;b\r\n").w(0xF700).w('x')},
      {"{TEXT;x;y;}", Body().w(0xFB00).w(0).w(0).w(2).s("\r\n").w(0xF700)},
  };
  expect_bodies(cases);
  // Opening the body, the closing word starts at byte 13, an odd position.
  const Bytes body = compiled("{TEXT;100;30;Hey}");
  // 4 words of 2 bytes and 5 bytes of text put the closing word at 13, low byte first. Words in a
  // body may thus start at odd positions.
  ASSERT_EQ(body.size(), 15u);
  EXPECT_EQ(body[13], 0x00);
  EXPECT_EQ(body[14], 0xF7);
}

TEST(StatementCompiler, If) {
  const std::string long_text(100, 'q');
  // The word after 0xF500 is 0xFFFF when a variable is tested, followed by the variable's number:
  // 0 for %a, 51 for %3. When two numbers are compared, the second is written first, so 10;20
  // becomes 20, 10.
  const BodyCase cases[] = {
      {"{IF;%3;yes;{F1}}", Body().w(0xF500).w(0xFFFF).w(51).z("yes").w(F(1))},
      {"{IF;10;20;abc;{F2}}", Body().w(0xF500).w(20).w(10).z("abc").w(F(2))},
      // A literal target leaves the statement's '}' to the body.
      {"{IF;%a;yes;X}", Body().w(0xF500).w(0xFFFF).w(0).z("yes").w('X').w('}')},
      {"{IF;%B;;{Return}}z", Body().w(0xF500).w(0xFFFF).w(1).z("").w(13).w('z')},
      // The numbers are written as read: a second number of -1 looks like the mark.
      {"{IF;5;-1;t;{F1}}", Body().w(0xF500).w(0xFFFF).w(5).z("t").w(F(1))},
  };
  expect_bodies(cases);
  // The text is cut to 76 characters, but the rest of it is still passed over, so the target is
  // found.
  EXPECT_EQ(compiled("{IF;%a;" + long_text + ";{F1}}"),
            Body().w(0xF500).w(0xFFFF).w(0).z(std::string(76, 'q')).w(F(1)).bytes);
}

TEST(StatementCompiler, IfTargetIsSearchedWithinTwentyCharacters) {
  // The rest of the name lies beyond the window: the search stops there and
  // the character at the window's end is stepped over with it.
  const std::string source = "{IF;%a;t;{F1 3456789012345678901}xy}";
  EXPECT_EQ(compiled(source), Body()
                                  .w(0xF500)
                                  .w(0xFFFF)
                                  .w(0)
                                  .z("t")
                                  .w(F(1))
                                  .w('0')
                                  .w('1')
                                  .w('}')
                                  .w('x')
                                  .w('y')
                                  .w('}')
                                  .bytes);
}

TEST(StatementCompiler, LetInputType) {
  // Letters give 0 to 25 in either case, digits their character code, and other signs 0. A prompt
  // gets a blank where it and its NUL would otherwise fill an odd number of bytes: "Name" is
  // stored with one, "Names" without. LET values are not padded.
  const BodyCase cases[] = {
      {"{LET;%B;hello}", Body().w(0xF000).w(1).z("hello")},
      {"{LET;%7;x}", Body().w(0xF000).w('7').z("x")},
      {"{LET;%!;x}", Body().w(0xF000).w(0).z("x")},
      {"{INPUT;Name;%c}", Body().w(0xF200).z("Name ").w(2)},
      {"{INPUT;Names;%c}", Body().w(0xF200).z("Names").w(2)},
      {"{INPUT;;%Z}", Body().w(0xF200).z(" ").w(25)},
      {"{TYPE;%a}", Body().w(0xEF00).w(0)},
      {"{TYPE;%9}q", Body().w(0xEF00).w('9').w('q')},
  };
  expect_bodies(cases);
  // A value is cut to 76 characters, like the text of an IF.
  EXPECT_EQ(compiled("{LET;%a;" + std::string(80, 'L') + "}"),
            Body().w(0xF000).w(0).z(std::string(76, 'L')).bytes);
}

TEST(StatementCompiler, InputWithoutItsVariableAtTheBodyEnd) {
  LoaderSetup loader;
  // The text ends before the variable. The prompt is stored all the same, and the variable's word
  // is 0.
  loader.compile("!a\n{INPUT;Prompt");
  EXPECT_EQ(loader.slot(0).body, Body().w(0xF200).z("Prompt ").w(0).bytes);
}

TEST(StatementCompiler, Gosub) {
  // The source names the target first, but it is stored last, behind the variables and the 0xFFFF
  // that closes their list. Characters between variables are skipped up to the next '%'. Unlike
  // IF, a literal target takes the closing '}' with it.
  const BodyCase cases[] = {
      {"{GOSUB;{F1}}", Body().w(0xF300).w(0xFFFF).w(F(1))},
      {"{GOSUB;{F1};%a;%z}", Body().w(0xF300).w(0).w(25).w(0xFFFF).w(F(1))},
      {"{GOSUB;{F1};%5}", Body().w(0xF300).w(0).w(0xFFFF).w(F(1))},
      {"{GOSUB;{F1};%B;x%C}y", Body().w(0xF300).w(1).w(2).w(0xFFFF).w(F(1)).w('y')},
      {"{GOSUB;q}r", Body().w(0xF300).w(0xFFFF).w('q').w('r')},
  };
  expect_bodies(cases);
}

TEST(StatementCompiler, Menu) {
  // Items stand between 0xFC00 and 0xF800, without their separators. The closing word is written
  // even when the menu runs to the end of the body.
  const BodyCase cases[] = {
      {"{MENU;{F1};{F2};}", Body().w(0xFC00).w(F(1)).w(F(2)).w(0xF800)},
      {"{MENU;{F1};{F2};}z", Body().w(0xFC00).w(F(1)).w(F(2)).w(0xF800).w('z')},
      // A literal item before the closing brace: the brace is one more item,
      // and the menu reads on to the body end.
      {"{MENU;a;b}xy", Body().w(0xFC00).w('a').w('b').w('}').w('x').w('y').w(0xF800)},
      // The keyword takes a '}' right after its ';'.
      {"{MENU;}x", Body().w(0xFC00).w(0xF800).w('x')},
  };
  expect_bodies(cases);
}

TEST(StatementCompiler, VariableNumbers) {
  // '@' and '[' are the neighbours of 'A' and 'Z' and check the edges of the letter range. GOSUB's
  // own numbering differs in that digits give 0 too.
  EXPECT_EQ(variable_number('a'), 0);
  EXPECT_EQ(variable_number('Z'), 25);
  EXPECT_EQ(variable_number('0'), 48);
  EXPECT_EQ(variable_number('9'), 57);
  EXPECT_EQ(variable_number('@'), 0);
  EXPECT_EQ(variable_number('['), 0);
  EXPECT_EQ(gosub_variable_number('z'), 25);
  EXPECT_EQ(gosub_variable_number('5'), 0);
}

// The size limit: no token is read once 8188 bytes are compiled.
class KeystowSizeLimit : public ::testing::Test {
 protected:
  Bytes compile(const std::string& body) { return compiled(body, loader); }
  // Compares the whole console text, so a second message or a different one fails as well.
  bool warned() const { return loader.host.output() == "Macro too large, truncating\n"; }
  LoaderSetup loader;
};

TEST_F(KeystowSizeLimit, ABodyThatEndsAtTheMarkIsStoredSilently) {
  // 4094 keys of 2 bytes are exactly 8188. What follows is line breaks, a comment and a tab, which
  // would store nothing, so nothing is lost and no message is due.
  EXPECT_EQ(compile(std::string(4094, 'a') + "\r\n;a comment {F1}\r\n\t").size(), 8188u);
  EXPECT_EQ(loader.host.output(), "");
}

TEST_F(KeystowSizeLimit, KeysLeftUnreadAtTheMarkAreReported) {
  // The same size, but here a real key, b, is left unread behind the comment.
  EXPECT_EQ(compile(std::string(4094, 'a') + "\n;comment\nb").size(), 8188u);
  EXPECT_TRUE(warned());
  LoaderSetup longer;
  EXPECT_EQ(compiled(std::string(5000, 'a'), longer).size(), 8188u);
  EXPECT_EQ(longer.host.output(), "Macro too large, truncating\n");
}

TEST_F(KeystowSizeLimit, AStatementCarryingTheBodyPastTheMarkIsKeptWithTheMessage) {
  // 4093 keys are 8186 bytes, below the mark, so one more token is read. Its 4 bytes end at 8190,
  // past the mark but inside the area.
  const Bytes body = compile(std::string(4093, 'a') + "{TYPE;%b}");
  ASSERT_EQ(body.size(), 8190u);
  EXPECT_EQ(Bytes(body.end() - 4, body.end()), Body().w(0xEF00).w(1).bytes);
  EXPECT_TRUE(warned());
}

TEST_F(KeystowSizeLimit, AStatementThatWouldPassTheOutputAreaIsLeftOut) {
  // The statement needs 8 bytes of head, 102 of text with its line end and 2 for the closing word,
  // 112 in all. From 8186 that would reach 8298, so none of it is stored.
  const Bytes body = compile(std::string(4093, 'a') + "{TEXT;1;1;" + std::string(100, 't') + "}");
  Body letters;
  for (int i = 0; i < 4093; ++i) letters.w('a');
  EXPECT_EQ(body, letters.bytes);
  EXPECT_TRUE(warned());
}

TEST_F(KeystowSizeLimit, AStatementEndingAtTheAreaEndIsKept) {
  // 8186 bytes of keys, then 0xF000, the variable, one byte and the NUL: 8192.
  const Bytes body = compile(std::string(4093, 'a') + "{LET;%a;x}");
  ASSERT_EQ(body.size(), 8192u);
  EXPECT_EQ(Bytes(body.end() - 6, body.end()), Body().w(0xF000).w(0).z("x").bytes);
  // The statement is kept whole, yet the message appears because the body has passed 8188.
  EXPECT_TRUE(warned());
}

TEST_F(KeystowSizeLimit, OneByteMoreLeavesTheStatementOutAndEndsTheMacro) {
  // One more character brings the statement to 7 bytes and its end to 8193. The q would still fit
  // below the mark, but a left-out statement ends the macro.
  loader.compile("!a\n" + std::string(4093, 'a') + "{LET;%a;xy}q\n*\n!b\nz\n*\n");
  EXPECT_EQ(loader.slot(0).body.size(), 8186u);
  EXPECT_TRUE(warned());
  // The keys after the left-out statement are dropped; the next macro is not.
  EXPECT_EQ(loader.slot(1).body, Body().w('z').bytes);
}

TEST_F(KeystowSizeLimit, LongTextsAndPromptsNeverPassTheArea) {
  const std::string huge(12000, 'x');
  // TEXT texts and INPUT prompts have no cut at 76 characters as LET values do, so their length
  // counts in full. Each statement is too large even for an empty area, and it is left out as a
  // whole, not shortened.
  const std::string bodies[] = {"{TEXT;1;1;" + huge + "}", "{INPUT;" + huge + ";%a}",
                                "{GOSUB;{F1}" + std::string(6000, '%') + "}"};
  for (const std::string& b : bodies) {
    LoaderSetup one;
    EXPECT_EQ(compiled(b, one).size(), 0u);
    EXPECT_EQ(one.host.output(), "Macro too large, truncating\n");
  }
}

TEST_F(KeystowSizeLimit, TheNextMacroIsStillCompiled) {
  // Reaching the limit ends one macro, not the run: the compiler goes on behind the '*' line.
  loader.compile("!a\n" + std::string(5000, 'a') + "\n*\n!b\nz\n*\n");
  EXPECT_EQ(loader.slot(0).body.size(), 8188u);
  EXPECT_TRUE(warned());
  EXPECT_EQ(loader.slot(1).body, Body().w('z').bytes);
}

TEST(KeystowStoreFull, TheSlotIsEmptiedAndNoFurtherMacroIsCompiled) {
  LoaderSetup loader;
  // "abc" takes 6 bytes and "defg" needs 8, more than the 4 left.
  loader.resident().store_bytes = 10;
  const int filled = loader.compile("!a <xOne>\nabc\n*\n!b <xTwo>\ndefg\n*\n!c\nh\n*\n");
  // The slot that was tried and emptied again does not count as filled.
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(loader.host.output(), "No more room for macro definitions\n");
  EXPECT_EQ(loader.slot(0).body, Body().w('a').w('b').w('c').bytes);
  EXPECT_EQ(loader.slot(1).description, testing::padded(""));
  EXPECT_EQ(loader.slot(1).key, protocol::kNoKey);
  EXPECT_TRUE(loader.slot(1).body.empty());
  // MacroSetDescription and MacroSetBody for slot 1, then the emptying pair;
  // nothing for slot 2.
  const auto descriptions = loader.resident().calls_of(protocol::kMacroSetDescription);
  ASSERT_EQ(descriptions.size(), 3u);
  EXPECT_EQ(descriptions[2].args[0], 1);
  EXPECT_EQ(descriptions[2].args[2], protocol::kNoKey);
  const auto bodies = loader.resident().calls_of(protocol::kMacroSetBody);
  ASSERT_EQ(bodies.size(), 3u);
  // Slot 1 with a zero address and a zero length: this call empties the body.
  EXPECT_EQ(bodies[2].args, (std::vector<uint16_t>{1, 0, 0}));
}

TEST(KeystowStoreFull, BothMessagesForOneMacroComeInOrder) {
  LoaderSetup loader;
  // The body comes to 8190 bytes and is too large for both limits. The size message is given while
  // compiling, before the store is asked to take the body, and so comes first.
  loader.resident().store_bytes = 100;
  loader.compile("!a\n" + std::string(4093, 'a') + "{TYPE;%b}\n*\n");
  EXPECT_EQ(loader.host.output(),
            "Macro too large, truncating\nNo more room for macro definitions\n");
}

}  // namespace
}  // namespace keystow
