/*
 * Feeds short macro texts to the loader's compile step and checks which headers it finds, where a
 * body begins and ends, and which key, description and body reach the recording resident. A text
 * goes in through compile(), whose result is the number of slots filled; the outcome is then read
 * from slot() or from the recorded calls. Slots, calls and console output stay with a LoaderSetup,
 * so a text that must be judged alone gets a new one. FindBodyEnd calls the body search directly,
 * with offsets into the text.
 */
#include "keystow/macro_file.h"

#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "reports.h"
#include "tests/keys/body_builder.h"

namespace keystow {
namespace {

using keys::testing::Body;
using keys::testing::F;
using testing::LoaderSetup;
using testing::padded;

TEST(MacroFile, HeaderKeyAndDescription) {
  LoaderSetup loader;
  EXPECT_EQ(loader.compile("!a <xHello>\r\nab\r\n*\r\n"), 1);
  EXPECT_EQ(loader.slot(0).description, padded("Hello"));
  EXPECT_EQ(loader.slot(0).key, 'a');
  EXPECT_EQ(loader.slot(0).body, Body().w('a').w('b').bytes);
}

// The character right after '<' is dropped whatever it is, so <Hello> gives "ello" and <x> gives a
// blank description. Text between the key and '<', or after '>', does not count. In the last case
// 43 characters follow the x and a description holds 40, so ABC is cut off.
TEST(MacroFile, Descriptions) {
  const struct {
    const char* header;
    std::string description;
  } cases[] = {
      {"!a\n", padded("")},
      {"!a <xHello>\n", padded("Hello")},
      {"!a <Hello>\n", padded("ello")},
      {"!a junk <-Two words> junk\n", padded("Two words")},
      {"!{F1}<xHelp>\n", padded("Help")},
      {"!a <x>\n", padded("")},
      {"!a <x0123456789012345678901234567890123456789ABC>\n",
       "0123456789012345678901234567890123456789"},
  };
  for (const auto& c : cases) {
    LoaderSetup loader;
    loader.compile(std::string(c.header) + "q\n*\n");
    EXPECT_EQ(loader.slot(0).description, c.description) << c.header;
  }
}

// A header with no key, or with a name that has no key code, still makes a macro; it is sent with
// kNoKey.
TEST(MacroFile, HeaderKeys) {
  const struct {
    const char* header;
    uint16_t key;
  } cases[] = {{"!a <xA>\n", 'a'},
               {"!{F1} <xB>\n", F(1)},
               {"!{AccQ}\n", 0xFF10},
               {"!\n", protocol::kNoKey},
               {"!{Chr300}\n", protocol::kNoKey}};
  for (const auto& c : cases) {
    LoaderSetup loader;
    loader.compile(std::string(c.header) + "q\n*\n");
    // Argument 2 of the recorded call is the key as the loader sent it.
    EXPECT_EQ(loader.resident().calls_of(protocol::kMacroSetDescription).at(0).args[2], c.key)
        << c.header;
  }
}

TEST(MacroFile, DescriptionSkipsTheCharacterAfterEachMark) {
  // The character after '>' is skipped too: here the body's first letter.
  LoaderSetup loader;
  // The x after '<' and the b after '>' are both lost, which leaves c and d.
  loader.compile("!a <xHi>bcd\n*\n");
  EXPECT_EQ(loader.slot(0).body, Body().w('c').w('d').bytes);
}

TEST(MacroFile, TheLineAfterTheHeaderNeverEndsTheBody) {
  LoaderSetup loader;
  // The first '*' line directly follows the header and is compiled as a key; the second one ends
  // the body, so r stays outside.
  loader.compile("!a\n*\nq\n*\nr\n");
  EXPECT_EQ(loader.slot(0).body, Body().w('*').w('q').bytes);
  // When the description reader stops inside the header line, the next
  // line can end the body.
  LoaderSetup inside;
  // Here the reader stops after the blank behind '>', still on the header line. The x is then the
  // body's first key, and the '*' line counts as an end line.
  inside.compile("!a <xD> x\n*\nq\n");
  EXPECT_EQ(inside.slot(0).body, Body().w('x').bytes);
}

TEST(MacroFile, TextOutsideMacrosIsIgnored) {
  LoaderSetup loader;
  // A '!' in the middle of a line starts no macro, and a line that begins with '*' ends the body
  // whatever else it holds.
  EXPECT_EQ(loader.compile("{TEXT;1;1;x}\nfree text !x\n!a\nq\n*end {F1}\n"
                           "between\n!b\nr\n*\n"),
            2);
  EXPECT_EQ(loader.slot(0).body, Body().w('q').bytes);
  EXPECT_EQ(loader.slot(1).key, 'b');
  EXPECT_EQ(loader.slot(1).body, Body().w('r').bytes);
}

TEST(MacroFile, ABodyWithoutEndLineTakesTheLaterHeaders) {
  LoaderSetup loader;
  // Line breaks are not stored, so the second header shows up as the plain keys '!' and 'b'.
  EXPECT_EQ(loader.compile("!a\nx\n!b\ny\n"), 1);
  EXPECT_EQ(loader.slot(0).body, Body().w('x').w('!').w('b').w('y').bytes);
}

TEST(MacroFile, ABracedNameRunsOnPastTheBodyEnd) {
  // The rest of {F1 is searched in the whole text, so it takes the end line
  // and the next header with it; the header search resumes after "x}".
  LoaderSetup loader;
  EXPECT_EQ(loader.compile("!a\n{F1\n*\n!b\nx}q\n*\n"), 1);
  EXPECT_EQ(loader.slot(0).body, Body().w(F(1)).bytes);
}

TEST(MacroFile, AFileThatStartsWithAHeaderAndEmptyTexts) {
  LoaderSetup loader;
  // The '!' needs no line break before it, and the header needs none after it.
  EXPECT_EQ(loader.compile("!z"), 1);
  EXPECT_EQ(loader.slot(0).key, 'z');
  EXPECT_TRUE(loader.slot(0).body.empty());
  LoaderSetup empty;
  EXPECT_EQ(empty.compile(""), 0);
  EXPECT_EQ(empty.compile("no header\n*\n"), 0);
  // Without a header there is nothing to store, so the resident is not called at all.
  EXPECT_TRUE(empty.resident().calls.empty());
}

// Macros with the keys 'A', 'A' + 1 and so on, each with the body q, so that a slot's key tells
// which macro of the text filled it.
std::string headers(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "!" + std::string(1, static_cast<char>('A' + i)) + "\nq\n*\n";
  return text;
}

TEST(MacroFile, ThirtyMacrosAtMost) {
  LoaderSetup thirty;
  EXPECT_EQ(thirty.compile(headers(protocol::kSlotCount)), protocol::kSlotCount);
  EXPECT_EQ(thirty.host.output(), "");
  LoaderSetup more;
  EXPECT_EQ(more.compile(headers(protocol::kSlotCount + 2)), protocol::kSlotCount);
  EXPECT_EQ(more.host.output(), "Too many macros in file, truncating at 30\n");
  EXPECT_EQ(more.resident().calls_of(protocol::kMacroSetDescription).size(),
            static_cast<size_t>(protocol::kSlotCount));
  // Slot 29 holds 'A' + 29, the thirtieth macro: the surplus ones at the end are dropped and
  // overwrite nothing.
  EXPECT_EQ(more.slot(protocol::kSlotCount - 1).key, 'A' + protocol::kSlotCount - 1);
}

TEST(MacroFile, ScansStopAtTheEndOfTheText) {
  // Each text breaks off inside a header, a key name or a statement. The cut macro still counts as
  // one.
  const char* texts[] = {"!",
                         "!a <",
                         "!a <x",
                         "!a <xHello",
                         "!a <xHello>",
                         "!{F1",
                         "!{TEXT;1",
                         "!a\n{IF;%a;x",
                         "!a\n{MENU;{F1}",
                         "!a\n{GOSUB;{F1};%",
                         "!a\n{LET;%",
                         "!a\n{TYPE;%",
                         "!a\n{TEXT;1;2;abc",
                         "!a\n{AccF1"};
  for (const char* text : texts) {
    LoaderSetup loader;
    EXPECT_EQ(loader.compile(text), 1) << text;
  }
}

TEST(MacroFile, FindBodyEnd) {
  testing::ExactText text("header\nbody\n*end\n");
  // The '*' stands at offset 12 and the text is 17 long. With a limit of 10 the search stops
  // before it and answers the limit itself.
  EXPECT_EQ(find_body_end(text.source(), 0, 17), 12u);
  EXPECT_EQ(find_body_end(text.source(), 12, 17), 17u);  // its own line is not tested
  EXPECT_EQ(find_body_end(text.source(), 0, 10), 10u);
}

}  // namespace
}  // namespace keystow
