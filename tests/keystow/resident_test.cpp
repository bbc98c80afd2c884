// The loader against the real resident, in-process: what lands in the
// store, and the service calls as the resident traces them.
#include <gtest/gtest.h>

#include <string>

#include "compiled_cases.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "resident_setup.h"

namespace keystow {
namespace {

using testing::emptying_from;
using testing::padded;
using testing::ResidentSetup;
using testing::service_order;
using testing::to_hex;

// Loads all compiled cases as one file, in which case i has the key 'a' + i, and compares each
// slot with the bytes expected for its source.
TEST(AgainstTheResident, StoresEveryCompiledCase) {
  ResidentSetup r;
  r.dir().write("cases.ksm", testing::compiled_cases_file());
  ASSERT_EQ(r.run({"cases"}), 0);
  EXPECT_EQ(r.output(), "Loading macros; Please Wait.\nDone.\n");
  const testing::StoreReport store = r.store();
  // Must hold before the loops below index the slots.
  ASSERT_EQ(store.slots.size(), static_cast<size_t>(protocol::kSlotCount));
  EXPECT_EQ(store.file, "cases.ksm");
  const auto cases = testing::compiled_cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(store.slots[i].body, to_hex(cases[i].compiled.bytes)) << cases[i].body;
    EXPECT_EQ(store.slots[i].description, padded(cases[i].description));
    EXPECT_EQ(store.slots[i].key, 'a' + i);
  }
  // Slots behind the last case have to be empty and without a key.
  for (size_t i = cases.size(); i < protocol::kSlotCount; ++i) {
    EXPECT_EQ(store.slots[i].key, protocol::kNoKey);
    EXPECT_EQ(store.slots[i].body, "");
  }
}

TEST(AgainstTheResident, CallOrderForAnExistingFile) {
  ResidentSetup r;
  r.dir().write("MAIN.ksm", "!a <xOne>\nab\n*\n!b\nc\n*\n");
  ASSERT_EQ(r.run({}), 0);
  // service_order leaves out the key services, so the list is shorter than the recording
  // resident's for the same kind of file. The MacroSetBody after FileClose stores the file name,
  // and emptying starts at slot 2 behind the two macros.
  EXPECT_EQ(service_order(r.trace()),
            "ClientEnter FileOpen FileSeek FileTell FileSeek FileRead MacroSetDescription "
            "MacroSetBody MacroSetDescription MacroSetBody FileClose MacroSetBody MacroLoadNotice" +
                emptying_from(2) + " ClientLeave");
}

TEST(AgainstTheResident, CreatesAMissingMainFile) {
  ResidentSetup r;
  ASSERT_EQ(r.run({}), 0);
  EXPECT_EQ(r.output(), "Done.\n");
  // FileOpen fails, FileCreate makes the file, and with no macros to load all slots are emptied
  // from 0 on.
  EXPECT_EQ(service_order(r.trace()),
            "ClientEnter FileOpen FileCreate MacroLoadNotice MacroSetBody" + emptying_from(0) +
                " ClientLeave");
  EXPECT_TRUE(r.dir().exists("MAIN.ksm"));
  EXPECT_EQ(r.store().file, "MAIN.ksm");
}

TEST(AgainstTheResident, AnyOtherMissingFileIsNotFound) {
  ResidentSetup r;
  // The name differs from MAIN in case alone, which is enough to end with "not found" instead of a
  // new file.
  EXPECT_EQ(r.run({"main"}), 3);
  EXPECT_EQ(r.output(), "Macro file not found.\n");
  EXPECT_EQ(service_order(r.trace()), "ClientEnter FileOpen ClientLeave");
  EXPECT_FALSE(r.dir().exists("main.ksm"));
}

TEST(AgainstTheResident, ReadsAtMost16384Bytes) {
  const std::string exact = std::string(16379, 'x') + "\n!a\nZ";
  for (const std::string& text : {exact, exact + "Y"}) {
    ResidentSetup r;
    r.dir().write("big.ksm", text);
    ASSERT_EQ(r.run({"big"}), 0);
    // Z is 0x5A, stored as a word with the low byte first, hence "5a00". The Y in the second text
    // is byte 16385 and is not read.
    EXPECT_EQ(r.store().slots[0].body, "5a00") << text.size();
  }
}

TEST(AgainstTheResident, ThirtyHeadersAgainstThirtyOne) {
  // Both counts must leave the same last slot: key 'A' + 29 and body q, which is 0x71 and reads
  // "7100". With 31 headers the surplus one changes the console text and nothing in the store.
  for (int count : {protocol::kSlotCount, protocol::kSlotCount + 1}) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += "!" + std::string(1, static_cast<char>('A' + i)) + "\nq\n*\n";
    ResidentSetup r;
    r.dir().write("MAIN.ksm", text);
    ASSERT_EQ(r.run({}), 0);
    const std::string message =
        count > protocol::kSlotCount ? "Too many macros in file, truncating at 30\n" : "";
    EXPECT_EQ(r.output(), "Loading macros; Please Wait.\n" + message + "Done.\n");
    const auto store = r.store();
    constexpr int kLast = protocol::kSlotCount - 1;
    EXPECT_EQ(store.slots[kLast].key, 'A' + kLast);
    EXPECT_EQ(store.slots[kLast].body, "7100");
  }
}

TEST(AgainstTheResident, AStoreTooSmallForTheFile) {
  // "abc" takes 6 of the 10 bytes, and "defgh" needs 10 more. Slot 1 loses the description and key
  // it had just been given, and the third macro is not tried.
  ResidentSetup r({.store_bytes = 10, .trace = true});
  r.dir().write("MAIN.ksm", "!a <xOne>\nabc\n*\n!b <xTwo>\ndefgh\n*\n!c <xThree>\nx\n*\n");
  ASSERT_EQ(r.run({}), 0);
  EXPECT_EQ(r.output(),
            "Loading macros; Please Wait.\nNo more room for macro definitions\nDone.\n");
  const auto store = r.store();
  EXPECT_EQ(store.slots[0].body, "610062006300");
  EXPECT_EQ(store.slots[0].description, padded("One"));
  EXPECT_EQ(store.slots[1].description, padded(""));
  EXPECT_EQ(store.slots[1].key, protocol::kNoKey);
  EXPECT_EQ(store.slots[1].body, "");
  EXPECT_EQ(store.slots[2].description, padded(""));
  // The third pair of MacroSetDescription and MacroSetBody empties slot 1 on the spot. The closing
  // emptying starts at 1 again, because one slot alone was filled.
  EXPECT_EQ(service_order(r.trace()),
            "ClientEnter FileOpen FileSeek FileTell FileSeek FileRead MacroSetDescription "
            "MacroSetBody MacroSetDescription MacroSetBody MacroSetDescription MacroSetBody "
            "FileClose MacroSetBody MacroLoadNotice" +
                emptying_from(1) + " ClientLeave");
}

TEST(AgainstTheResident, TheSizeLimit) {
  ResidentSetup r;
  // Three macros meet the limit in different ways. The first has 4093 keys, 8186 bytes, and a
  // 4-byte {TYPE} that is still kept: 8190. The second has the same keys and a {TEXT} of 111
  // bytes, which would pass 8192 and is left out: 8186. The third has 5000 plain keys and stops at
  // 8188.
  r.dir().write("MAIN.ksm", "!a\n" + std::string(4093, 'a') + "{TYPE;%b}\n*\n!b\n" +
                                std::string(4093, 'b') + "{TEXT;1;1;" + std::string(99, 't') +
                                "}\n*\n!c\n" + std::string(5000, 'c') + "\n*\n");
  ASSERT_EQ(r.run({}), 0);
  EXPECT_EQ(r.output(),
            "Loading macros; Please Wait.\nMacro too large, truncating\n"
            "Macro too large, truncating\nMacro too large, truncating\nDone.\n");
  const auto store = r.store();
  // The body is hex text, two digits for each byte.
  EXPECT_EQ(store.slots[0].body.size(), 2u * 8190);
  EXPECT_EQ(store.slots[1].body.size(), 2u * 8186);
  EXPECT_EQ(store.slots[2].body.size(), 2u * 8188);
}

TEST(AgainstTheResident, SlotsAreShownAsAMacroFile) {
  ResidentSetup r;
  r.dir().write("MAIN.ksm", "!{F1} <xGreeting>\nHi{Return}{LET;%b;hello}\n*\n");
  ASSERT_EQ(r.run({}), 0);
  const std::string text = r.resident().slots_text();
  // The blank after '<' takes the place of the character the loader skips there, so the listing
  // can be loaded again with the same description. The LET statement is shown on a line of its
  // own.
  EXPECT_EQ(text, "; File: \"MAIN.ksm\"\n!{F1} < Greeting>\nHi{Return}\n{LET;%b;hello}\n*\n");
}

}  // namespace
}  // namespace keystow
