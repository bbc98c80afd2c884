// What `halyard` shows: the slots as a macro file and as JSON, the trace
// of calls, the played log; and the options that shape them.
#include <gtest/gtest.h>

#include <string>

#include "binding/core_services.h"
#include "binding/macro_services.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/halyard/resident_rig.h"

namespace {

// An empty slot is not blank in the JSON: its description is a full field of spaces, its key is
// 65535 (0xFFFF) and its body has no bytes.
std::string empty_slot_json(int slot) {
  return "{\"slot\": " + std::to_string(slot) + ", \"description\": \"" +
         std::string(protocol::kDescriptionSize, ' ') + "\", \"key\": 65535, \"body\": \"\"}";
}

TEST(SlotsJson, OfANewStoreListsAllThirtyEmptySlots) {
  rig::Rig r;
  std::string expected = "{\"file\": \"\", \"slots\": [";
  // The separator goes before each slot except the first, so the list ends without a comma.
  for (int slot = 0; slot < protocol::kSlotCount; ++slot)
    expected += (slot > 0 ? ", " : "") + empty_slot_json(slot);
  EXPECT_EQ(r.resident().slots_json(), expected + "]}\n");
}

TEST(SlotsJson, WritesEachByteAsTheCharacterOfItsNumber) {
  rig::Rig r;
  rig::Client& c = r.client();
  std::string description = "Say \"hi\" \\ \x82\x01\x1f\x7f\xff\t\n";
  description.resize(protocol::kDescriptionSize, ' ');
  binding::MacroSetDescription(c.b(), 1, c.put(description), 0x3B00);
  // The length is passed because the body holds a zero byte, where a string made from the bare
  // literal would end.
  const std::string body("\x0d\x00\xab\xff", 4);
  binding::MacroSetBody(c.b(), 1, c.put(body), 4);
  const std::string name = "dir\\M\x82.ksm";
  // 0xFFFF is not a slot here: the body sent with it becomes the file name at the head of the
  // report.
  binding::MacroSetBody(c.b(), 0xFFFF, c.put(name), static_cast<uint16_t>(name.size()));

  const std::string json = r.resident().slots_json();
  // Expecting position 0 makes this a check of the beginning only; slots 3 and up are not
  // compared. The 18 description bytes need 22 spaces to fill 40, and 0x3B00 is 15104.
  EXPECT_EQ(json.find("{\"file\": \"dir\\\\M\\u0082.ksm\", \"slots\": [" + empty_slot_json(0) +
                      ", {\"slot\": 1, \"description\": \"Say \\\"hi\\\" \\\\ "
                      "\\u0082\\u0001\\u001f\\u007f\\u00ff\\u0009\\u000a" +
                      std::string(22, ' ') + "\", \"key\": 15104, \"body\": \"0d00abff\"}, " +
                      empty_slot_json(2) + ", "),
            0u)
      << json;
}

// Fills a slot through the client's services. The description call passes no length, so the text
// is padded to the full field first; resize() would also cut a longer one. The key travels with
// the description, the body in a second call.
void set_slot(rig::Client& c, uint16_t slot, std::string description, uint16_t key,
              const std::string& body) {
  description.resize(protocol::kDescriptionSize, ' ');
  binding::MacroSetDescription(c.b(), slot, c.put(description), key);
  binding::MacroSetBody(c.b(), slot, c.put(body), static_cast<uint16_t>(body.size()));
}

// What an unset slot looks like: its key prints as {Chr256}, there is no description part, and the
// body is an empty line before the closing *.
constexpr char kEmptyMacro[] = "!{Chr256}\n\n*\n";

TEST(SlotsText, OfANewStoreIsTheFileCommentAlone) {
  rig::Rig r;
  EXPECT_EQ(r.resident().slots_text(), "; File: \"\"\n");
}

// Slot 1 is empty but has to be printed, or slot 2 would become the second macro in the file.
// Slots after the last filled one are left out. A description loses its padding, and one of spaces
// alone drops the whole < > part.
TEST(SlotsText, IsAMacroFileUpToTheLastFilledSlot) {
  rig::Rig r;
  rig::Client& c = r.client();
  // Plain characters take two bytes, low byte first, so these six bytes are H, i and 0x0D, which
  // prints as {Return}.
  set_slot(c, 0, "Greeting", 0x3B00, std::string("H\0i\0\x0d\x00", 6));
  set_slot(c, 2, "", 'a', std::string("\x00\xf0\x06\x00Hello\0", 10));
  binding::MacroSetBody(c.b(), 0xFFFF, c.put("dir\\M\x82.ksm"), 10);
  EXPECT_EQ(r.resident().slots_text(),
            "; File: \"dir\\\\M\\x82.ksm\"\n"
            "!{F1} < Greeting>\nHi{Return}\n*\n" +
                std::string(kEmptyMacro) + "!a\n{LET;%g;Hello}\n*\n");
}

TEST(SlotsText, AllShowsTheEmptySlotsToo) {
  rig::Rig r;
  set_slot(r.client(), 1, "x", '!', "");
  std::string expected = "; File: \"\"\n" + std::string(kEmptyMacro) + "!! < x>\n\n*\n";
  for (int slot = 2; slot < protocol::kSlotCount; ++slot) expected += kEmptyMacro;
  EXPECT_EQ(r.resident().slots_text(halyard::SlotsShown::kAll), expected);
}

// No part of this slot fits the notation. The heading falls back to {Chr256} and cuts the
// description at the '>', and comment lines inside the slot then give the real key, description
// and body.
TEST(SlotsText, SaysWhatTheNotationCannotGiveOnItsSlot) {
  rig::Rig r;
  rig::Client& c = r.client();
  set_slot(c, 0, "a>b", 0x0123, std::string("\x0d\x00\xab\xff", 4));
  EXPECT_EQ(r.resident().slots_text(),
            "; File: \"\"\n!{Chr256} < a>\n"
            "; The key cannot be written in the macro notation: 0x0123\n"
            "; The description holds a '>', which ends it: \"a>b\"\n"
            "; The body cannot be written in the macro notation: 0d00abff\n*\n");
}

TEST(SlotsText, SaysSoWhenItIsMoreThanTheLoaderReads) {
  rig::Rig r;
  // Each byte 200 is "{Chr200}": eight characters for two bytes.
  std::string body;
  // 300 words at eight characters are 2400 per body, so eight slots give 19200 before any
  // headings, well above 16384.
  for (int i = 0; i < 300; ++i) body += std::string("\xc8\x00", 2);
  for (uint16_t slot = 0; slot < 8; ++slot) set_slot(r.client(), slot, "", 'a', body);
  const std::string whole = r.resident().slots_text();
  // The note is the last line, so its position equals the length of the text before it. The size
  // it states therefore leaves out the note itself.
  const size_t note = whole.rfind("; This text is ");
  ASSERT_NE(note, std::string::npos) << whole;
  EXPECT_EQ(whole.substr(note), "; This text is " + std::to_string(note) +
                                    " bytes long; the loader reads only its first 16384.\n");
  EXPECT_GT(note, 16384u);

  // Five full bodies remain, 5 * 2400 = 12000 characters plus short headings, so the note must
  // disappear.
  for (uint16_t slot : {5, 6, 7}) set_slot(r.client(), slot, "", 'a', "");
  EXPECT_EQ(r.resident().slots_text().find("; This text is "), std::string::npos);
}

// A semicolon in a body is written by its number, 59, as {Chr059}. A body that the notation cannot
// give is shown as hex in brackets, and the empty slot 5 still gets a line, with a space after its
// number.
TEST(Played, ShowsEachRunsBodyInTheNotationOrInHex) {
  rig::Rig r;
  rig::Client& c = r.client();
  set_slot(c, 3, "", 'a', std::string("H\0i\0\x0d\x00;\0", 8));
  set_slot(c, 4, "", 'b', std::string("\xab\xff", 2));
  for (uint16_t slot : {3, 4, 5}) binding::MacroRun(c.b(), slot);
  EXPECT_EQ(r.resident().played_text(),
            "3 Hi{Return}{Chr059}\n4 (cannot be written in the macro notation: abff)\n5 \n");
  EXPECT_EQ(r.resident().played_text(halyard::BodyForm::kHex), "3 480069000d003b00\n4 abff\n5 \n");
}

// Plain macro runs carry no mark, hot key runs are marked and show the body, and dropped runs give
// just the slot number in either form.
TEST(Played, MarksRunsOfHotKeysAndDroppedRunsBesideMacroRuns) {
  rig::Rig r;
  rig::Client& c = r.client();
  set_slot(c, 3, "", 'a', std::string("H\0i\0", 4));
  binding::MacroRun(c.b(), 3);
  r.resident().record_hot_key_run(3);
  r.resident().record_dropped_run(4);
  // Slots go from 0 to 29, so 30 is out of range and must add no line.
  r.resident().record_hot_key_run(30);
  EXPECT_EQ(r.resident().played_text(), "3 Hi\nhot 3 Hi\ndropped 4\n");
  EXPECT_EQ(r.resident().played_text(halyard::BodyForm::kHex),
            "3 48006900\nhot 3 48006900\ndropped 4\n");
}

// Arguments appear as decimal words, so a file name shows as its offset and 0xFFC5 as 65477. A
// call is listed whatever its outcome: x.txt was never created, yet its open is there. The
// constructor's ResidentFind() leaves no line.
TEST(Trace, ListsEveryCallWithItsArgumentWords) {
  rig::Rig r(halyard::Options{.trace = true});
  rig::Client& c = r.client();
  const uint16_t hb = c.reserve(protocol::kHandleBlockSize);
  const uint16_t name = c.put("x.txt");
  binding::FileOpen(c.b(), hb, name, 5, 1, 0);
  binding::KeyCodeFor(c.b(), 0xFFC5);
  binding::ClientEnter(c.b());
  binding::Service7(c.b(), {1, 2, 3});
  binding::MacroRun(c.b(), 2);
  c.raw(protocol::kKeyCodeFor, {}, 0xFFFF);  // a frame outside the segment: no arguments shown
  // Number 300 has no service, so the call is listed under a name made from the number, without
  // its argument word.
  c.raw(300, {9});

  const std::string expected = "6 FileOpen " + std::to_string(hb) + " " + std::to_string(name) +
                               " 5 1 0\n"
                               "82 KeyCodeFor 65477\n"
                               "29 ClientEnter\n"
                               "7 Service7\n"
                               "78 MacroRun 2\n"
                               "82 KeyCodeFor\n"
                               "300 Service300\n";
  EXPECT_EQ(r.resident().trace_text(), expected);
}

TEST(Trace, IsEmptyWithoutTheOption) {
  rig::Rig r;
  binding::KeyCodeFor(r.client().b(), 65);
  EXPECT_EQ(r.resident().trace_text(), "");
}

TEST(ServiceNames, AreTheRoutinesNamesOrServiceN) {
  for (const protocol::ServiceInfo& s : protocol::kNamedServices)
    EXPECT_EQ(halyard::service_name(s.number), s.name);
  for (const protocol::ServiceInfo& s : protocol::kUnnamedServices)
    EXPECT_EQ(halyard::service_name(s.number), "Service" + std::to_string(s.number));
  EXPECT_EQ(halyard::service_name(65535), "Service65535");
}

// A rule reads service:nth:status. The service is a number or an exact name, nth starts at 1 and
// may fill 32 bits, and the status may fill 16. Service7 is accepted because 7 has no other name;
// Service6 is refused because 6 is FileOpen.
TEST(FailRules, ParseNameOrNumberCountAndStatus) {
  struct Case {
    const char* text;
    bool ok;
    halyard::FailRule rule;
  };
  const Case cases[] = {
      {"FileWrite:3:203", true, {11, 3, 203}},
      {"11:1:5", true, {11, 1, 5}},
      {"Service7:2:0", true, {7, 2, 0}},
      {"MacroLoadNotice:4294967295:65535", true, {117, 4294967295u, 65535}},
      {"FileWrite:0:5", false, {}},
      {"FileWrite:1", false, {}},
      {"FileWrite:1:5:6", false, {}},
      {"FileWrite:x:5", false, {}},
      {"FileWrite:1:65536", false, {}},
      {"FileWrite:4294967296:1", false, {}},
      {"filewrite:1:1", false, {}},
      {"Nothing:1:1", false, {}},
      {"Service6:1:1", false, {}},
      {"65536:1:1", false, {}},
      {"-1:1:1", false, {}},
      {":1:1", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // No case expects 99, so a field that parse_fail_rule() forgets to set shows up. After a
    // refused text the contents of the rule are not checked.
    halyard::FailRule rule{99, 99, 99};
    EXPECT_EQ(halyard::parse_fail_rule(c.text, rule), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(rule.service, c.rule.service) << c.text;
    EXPECT_EQ(rule.nth, c.rule.nth) << c.text;
    EXPECT_EQ(rule.status, c.rule.status) << c.text;
  }
}

// A text that does not parse is reported here, before it can show up later as a puzzling status.
halyard::Options failing(std::initializer_list<const char*> rules) {
  halyard::Options options;
  for (const char* text : rules) {
    halyard::FailRule rule;
    EXPECT_TRUE(halyard::parse_fail_rule(text, rule)) << text;
    options.fails.push_back(rule);
  }
  return options;
}

// Calls are counted for each service separately, and the failed one counts too: the second
// FileWrite answers 203 and writes nothing, the third works, and the file holds "one three".
TEST(FailRules, TheNthCallAnswersTheStatusAndDoesNothingElse) {
  rig::Rig r(failing({"FileWrite:2:203", "82:1:7", "MacroSetBody:1:8"}));
  rig::Client& c = r.client();
  const uint16_t hb = c.reserve(protocol::kHandleBlockSize);
  ASSERT_EQ(c.create(hb, "out.txt"), 0);
  EXPECT_EQ(c.write(hb, "one "), 0);
  EXPECT_EQ(c.write(hb, "two "), 203);
  EXPECT_EQ(c.write(hb, "three"), 0);
  EXPECT_EQ(binding::FileClose(c.b(), hb), 0);
  EXPECT_EQ(r.dir().read("out.txt"), "one three");
  // KeyCodeFor normally answers with a key code; the rule's 7 takes its place once, then 65 comes
  // back as usual.
  EXPECT_EQ(binding::KeyCodeFor(c.b(), 65), 7);
  EXPECT_EQ(binding::KeyCodeFor(c.b(), 65), 65);
  EXPECT_EQ(binding::MacroSetBody(c.b(), 0, c.put("ab"), 2), 8);
  EXPECT_NE(r.resident().slots_json().find("\"slot\": 0, \"description\": \"" +
                                           std::string(protocol::kDescriptionSize, ' ') +
                                           "\", \"key\": 65535, \"body\": \"\""),
            std::string::npos);
}

// These two services have an effect even when a rule fails them: the close still releases the
// handle, and the read still sets its count word to zero.
TEST(FailRules, AFailedCloseStillClosesAndAFailedReadReportsNothingRead) {
  rig::Rig r(failing({"FileClose:1:29", "FileRead:1:30"}));
  rig::Client& c = r.client();
  r.dir().write("in.txt", "abc");
  const uint16_t in = c.reserve(protocol::kHandleBlockSize),
                 out = c.reserve(protocol::kHandleBlockSize);
  ASSERT_EQ(c.open(in, "in.txt"), 0);
  const uint16_t buffer = c.reserve(8), count = c.reserve(2);
  // Starting from a value other than zero proves that the failing read itself writes the zero.
  c.segment().set_word(count, 0xBEEF);
  EXPECT_EQ(binding::FileRead(c.b(), in, c.far(buffer), 3, count), 30);
  EXPECT_EQ(c.word(count), 0);
  EXPECT_EQ(c.bytes(buffer, 3), std::string(3, '\0'));
  std::string text;
  EXPECT_EQ(c.read(in, 3, text), 0);
  EXPECT_EQ(text, "abc");  // the failed read moved nothing

  ASSERT_EQ(c.create(out, "out.txt"), 0);
  EXPECT_EQ(c.write(out, "kept"), 0);
  EXPECT_EQ(binding::FileClose(c.b(), out), 29);
  // The second close finds nothing open, which shows that the first one closed the file although
  // it answered 29.
  EXPECT_EQ(binding::FileClose(c.b(), out), protocol::kInvalidHandle);
  EXPECT_EQ(r.dir().read("out.txt"), "kept");
}

TEST(FailRules, AFailedClientEnterLeavesTheStoreFree) {
  rig::Rig r(failing({"ClientEnter:1:5"}));
  EXPECT_EQ(binding::ClientEnter(r.client().b()), 5);
  std::unique_ptr<rig::Client> other = r.another_client();
  EXPECT_EQ(binding::ClientEnter(other->b()), 0);  // would wait if the first held the store
}

}  // namespace
