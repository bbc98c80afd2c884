// The macro store, the key code services and the error texts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "binding/core_services.h"
#include "binding/macro_services.h"
#include "protocol/layout.h"
#include "protocol/status.h"
#include "tests/halyard/resident_rig.h"

namespace {

using binding::MacroGetDescription;
using binding::MacroRun;
using binding::MacroSetBody;
using binding::MacroSetDescription;

// Gives the tests one client and short forms of the store calls. The capacity is a constructor
// argument so that a derived fixture can make the store small enough to fill.
class Store : public ::testing::Test {
 protected:
  explicit Store(uint32_t store_bytes = 65535) : r_(halyard::Options{.store_bytes = store_bytes}) {}
  rig::Client& c() { return r_.client(); }
  binding::Binding& b() { return r_.client().b(); }
  struct Description {
    uint16_t status;
    std::string text;
    uint16_t key;
  };
  Description get(uint16_t slot) {
    // One byte more than a description is reserved. Reserved bytes start as zero, so a zero left
    // at the end shows that the service wrote no further than the text.
    const uint16_t buffer = c().reserve(protocol::kDescriptionSize + 1), key = c().reserve(2);
    // A recognisable value, so that a refused call can be seen to have left the key word alone.
    c().segment().set_word(key, 0x5A5A);
    const uint16_t status = MacroGetDescription(b(), slot, buffer, c().far(key));
    return {status, c().bytes(buffer, protocol::kDescriptionSize + 1), c().word(key)};
  }
  uint16_t set_body(uint16_t slot, const std::string& body) {
    return MacroSetBody(b(), slot, c().put(body), static_cast<uint16_t>(body.size()));
  }
  // Reads a body back by running the slot and taking the last line of the played log. The run
  // itself adds a record, and a refused run would give the line of an earlier one.
  std::string body_of(int slot) {
    MacroRun(b(), static_cast<uint16_t>(slot));
    const std::string played = r_.resident().played_text(halyard::BodyForm::kHex);
    // The search starts before the final newline. In "0 \n1 42\n", 8 characters long, it starts at
    // index 6 and finds the newline at 2, so the result is "1 42\n". A log of one line has no
    // earlier newline and is returned whole.
    const size_t line = played.rfind('\n', played.size() - 2);
    return played.substr(line == std::string::npos ? 0 : line + 1);
  }
  rig::Rig r_;
};

TEST_F(Store, NewSlotsHoldBlanksNoKeyAndNoBody) {
  for (uint16_t slot = 0; slot < protocol::kSlotCount; ++slot) {
    Description d = get(slot);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.text, std::string(protocol::kDescriptionSize, ' ') + '\0') << slot;
    EXPECT_EQ(d.key, protocol::kNoKey);
    // An empty body still plays as a line: the slot number, a blank and nothing after it.
    EXPECT_EQ(body_of(slot), std::to_string(slot) + " \n");
  }
}

TEST_F(Store, ADescriptionAndKeyAreReadBack) {
  // Padded to 34 characters and followed by 6 more, the text fills the 40 bytes of a description.
  // It has blanks in the middle and a byte above 0x7F, and both must come back unchanged.
  std::string text = "Open the mail";
  text.resize(34, ' ');
  text += "end \x82.";
  EXPECT_EQ(MacroSetDescription(b(), 29, c().put(text), 0x3B00), 0);
  Description d = get(29);
  EXPECT_EQ(d.text.substr(0, protocol::kDescriptionSize), text);
  EXPECT_EQ(d.key, 0x3B00);
  // The slot next to it keeps its empty key.
  EXPECT_EQ(get(28).key, protocol::kNoKey);
}

TEST_F(Store, SlotsOutOfRangeAnswerFFFFAndChangeNothing) {
  const std::string before = r_.resident().slots_json();
  // The first slot past the end, then the largest positive word, -2 and the most negative word
  // when read as signed. -2 lies just below the file name record at -1.
  for (uint16_t slot :
       {uint16_t{protocol::kSlotCount}, uint16_t{0x7FFF}, uint16_t{0xFFFE}, uint16_t{0x8000}}) {
    Description d = get(slot);
    EXPECT_EQ(d.status, protocol::kNoRoom) << slot;
    // A refused call writes neither the text nor the key: both still hold what get() put there.
    EXPECT_EQ(d.text, std::string(protocol::kDescriptionSize + 1, '\0'));
    EXPECT_EQ(d.key, 0x5A5A);
    EXPECT_EQ(
        MacroSetDescription(b(), slot, c().put(std::string(protocol::kDescriptionSize, 'd')), 1),
        protocol::kNoRoom);
    EXPECT_EQ(set_body(slot, "body"), protocol::kNoRoom);
    EXPECT_EQ(MacroRun(b(), slot), protocol::kNoRoom);
  }
  // -1 is the file name record, not a slot with a description.
  constexpr auto kFileName = static_cast<uint16_t>(protocol::kFileNameSlot);
  EXPECT_EQ(get(kFileName).status, protocol::kNoRoom);
  EXPECT_EQ(
      MacroSetDescription(b(), kFileName, c().put(std::string(protocol::kDescriptionSize, 'd')), 1),
      protocol::kNoRoom);
  EXPECT_EQ(MacroRun(b(), kFileName), protocol::kNoRoom);
  EXPECT_EQ(r_.resident().slots_json(), before);
  // None of the refused runs left a record in the played log.
  EXPECT_EQ(r_.resident().played_text(halyard::BodyForm::kHex), "");
}

TEST_F(Store, RunRecordsTheSlotAndItsBody) {
  // The length is given because the body contains a zero byte, at which a plain string literal
  // would be cut off.
  EXPECT_EQ(set_body(3, std::string("\x0d\x00\x1c\xfa", 4)), 0);
  EXPECT_EQ(MacroRun(b(), 3), 0);
  EXPECT_EQ(MacroRun(b(), 4), 0);
  // Both forms of an empty body are accepted: a real offset with length 0, and offset 0 with
  // length 0.
  EXPECT_EQ(set_body(3, ""), 0);
  EXPECT_EQ(MacroSetBody(b(), 3, 0, 0), 0);
  EXPECT_EQ(MacroRun(b(), 3), 0);
  // The first line still shows the old body of slot 3 although it was emptied later, so a record
  // keeps the body as it was when run.
  EXPECT_EQ(r_.resident().played_text(halyard::BodyForm::kHex), "3 0d001cfa\n4 \n3 \n");
}

TEST_F(Store, TheOtherStoreServicesAnswerZero) {
  EXPECT_EQ(binding::MacroLoadNotice(b()), 0);
  EXPECT_EQ(binding::ClientEnter(b()), 0);
  EXPECT_EQ(binding::ClientEnter(b()), 0);  // again, by the holder itself
  EXPECT_EQ(binding::ClientLeave(b()), 0);
  EXPECT_EQ(binding::ClientLeave(b()), 0);
}

class SmallStore : public Store {
 protected:
  SmallStore() : Store(10) {}
};

// The sum of all bodies may reach 10 but not pass it. A new body is measured against the store
// without the one it replaces: with 6 + 4 bytes in use, another six bytes for slot 0 make 10 - 6 +
// 6 = 10 and fit.
TEST_F(SmallStore, BodiesShareTheCapacityAndAReplacedBodyCountsAsFreed) {
  EXPECT_EQ(set_body(0, "AAAAAA"), 0);
  EXPECT_EQ(set_body(1, "BBBBB"), protocol::kNoRoom);  // 6 + 5 > 10
  EXPECT_EQ(body_of(1), "1 \n");                       // the refused body left nothing
  EXPECT_EQ(set_body(1, "BBBB"), 0);                   // exactly full
  EXPECT_EQ(set_body(0, "CCCCCC"), 0);                 // the old six bytes are freed first
  // Slot 1 holds 4 bytes, and 4 + 7 = 11 is too many even with the old body of slot 0 left out.
  EXPECT_EQ(set_body(0, "DDDDDDD"), protocol::kNoRoom);
  EXPECT_EQ(body_of(0), "0 434343434343\n");  // a refused body keeps the old one
  EXPECT_EQ(MacroSetBody(b(), 0, 0, 0), 0);   // data 0, length 0 empties
  EXPECT_EQ(set_body(2, "EEEEEE"), 0);
  // Slots 1 and 2 now hold 4 + 6 = 10 bytes, so not even one more fits.
  EXPECT_EQ(set_body(3, "F"), protocol::kNoRoom);
}

TEST_F(SmallStore, TheFileNameIsNoBody) {
  // The bodies fill the store completely, yet the eight-byte name is still accepted, so it does
  // not count towards the capacity.
  EXPECT_EQ(set_body(0, std::string(10, 'A')), 0);
  EXPECT_EQ(set_body(0xFFFF, "MAIN.ksm"), 0);
  EXPECT_NE(r_.resident().slots_json().find("{\"file\": \"MAIN.ksm\", "), std::string::npos);
  EXPECT_EQ(MacroSetBody(b(), 0xFFFF, 0, 0), 0);
  EXPECT_EQ(r_.resident().slots_json().find("{\"file\": \"\", "), 0u);
}

TEST(KeyCodes, KeyCodeForTakesCharactersAndNegatedExtendedCodes) {
  rig::Rig r;
  // 0 to 255 come back unchanged. A negative value gives its magnitude in the high byte: 0xFFC5 is
  // -59, and 59 is 0x3B, hence 0x3B00. The lowest value accepted is -132 (0xFF7C); -133 and
  // positive values from 256 up answer 0xFFFF.
  const std::map<uint16_t, uint16_t> cases = {{0, 0},           {1, 1},           {65, 65},
                                              {255, 255},       {256, 0xFFFF},    {1000, 0xFFFF},
                                              {0x7FFF, 0xFFFF}, {0xFFFF, 0x0100}, {0xFFC5, 0x3B00},
                                              {0xFF7C, 0x8400}, {0xFF7B, 0xFFFF}, {0x8000, 0xFFFF}};
  for (auto [value, code] : cases)
    EXPECT_EQ(binding::KeyCodeFor(r.client().b(), value), code) << value;
}

TEST(KeyCodes, KeyCharForScanNamesEveryKeyOfTheKeyboard) {
  rig::Rig r;
  std::map<int, int> expected = {{1, 27},   {12, '-'},  {13, '='}, {14, 8},   {15, 9},    {26, '['},
                                 {27, ']'}, {28, 13},   {29, 0},   {39, ';'}, {40, '\''}, {41, '`'},
                                 {42, 0},   {43, '\\'}, {51, ','}, {52, '.'}, {53, '/'},  {54, 0},
                                 {55, '*'}, {56, 0},    {57, ' '}, {58, 0},   {69, 0},    {70, 0}};
  // Enters a row of neighbouring keys: run(16, "QWERTYUIOP") sets scan codes 16 to 25.
  auto run = [&](int first, const std::string& chars) {
    for (size_t i = 0; i < chars.size(); ++i) expected[first + static_cast<int>(i)] = chars[i];
  };
  run(2, "1234567890");
  run(16, "QWERTYUIOP");
  run(30, "ASDFGHJKL");
  run(44, "ZXCVBNM");
  run(59, "abcdefghij");
  run(71, "789-456+1230.");
  // The table must cover scan codes 1 to 83 without a gap; a row that overlapped another entry
  // would make it smaller.
  ASSERT_EQ(expected.size(), 83u);
  for (auto [scan, ch] : expected)
    EXPECT_EQ(binding::KeyCharForScan(r.client().b(), static_cast<uint16_t>(scan)), ch) << scan;
  // 0x0101 has the low byte of scan code 1, which gives 27, so an answer of 0 shows that the whole
  // word is compared.
  for (uint16_t scan : {0, 84, 85, 127, 128, 0x0101, 0xFFFF})
    EXPECT_EQ(binding::KeyCharForScan(r.client().b(), scan), 0) << scan;
}

TEST(ErrorTexts, AreGivenWithoutTerminatorUpToTheCapacity) {
  rig::Rig r;
  rig::Client& c = r.client();
  // A status without a text of its own is answered with the word Error and its number, unsigned,
  // as 65535 shows.
  const std::map<uint16_t, std::string> texts = {{2, "File not found"},
                                                 {3, "Path not found"},
                                                 {4, "Too many open files"},
                                                 {5, "Access denied"},
                                                 {6, "Invalid handle"},
                                                 {8, "Insufficient memory"},
                                                 {9, "Invalid memory block address"},
                                                 {29, "Write fault"},
                                                 {30, "Read fault"},
                                                 {31, "General failure"},
                                                 {203, "Disk full"},
                                                 {217, "File exists"},
                                                 {0, "Error 0"},
                                                 {1, "Error 1"},
                                                 {7, "Error 7"},
                                                 {65535, "Error 65535"}};
  const uint16_t buffer = c.reserve(256), length = c.reserve(2);
  for (const auto& [status, text] : texts) {
    // The buffer is refilled each time, so the # found right after the text proves that no
    // terminator was written and that nothing is left from a longer text.
    std::memset(c.segment().at(buffer), '#', 256);
    EXPECT_EQ(binding::ErrorText(c.b(), status, buffer, 127, length), 0);
    ASSERT_EQ(c.word(length), text.size()) << status;
    EXPECT_EQ(c.bytes(buffer, text.size() + 1), text + "#");
  }
  std::memset(c.segment().at(buffer), '#', 256);
  EXPECT_EQ(binding::ErrorText(c.b(), 9, buffer, 4, length), 0);
  // The length word tells how many bytes were written, here the capacity of 4, and not how long
  // the full text is.
  EXPECT_EQ(c.word(length), 4);
  EXPECT_EQ(c.bytes(buffer, 5), "Inva#");
  EXPECT_EQ(binding::ErrorText(c.b(), 9, buffer, 0, length), 0);
  EXPECT_EQ(c.word(length), 0);
  EXPECT_EQ(c.bytes(buffer, 1), "I");
}

}  // namespace
