/*
 * Runs the whole loader in-process against a recording resident and checks the exit code, the
 * console text and the exact service calls. A run enters as a client, opens the file, measures and
 * reads it, compiles it into slots, stores the file name, gives the load notice, empties the slots
 * left over and leaves. The tests pin this order and the points where a run turns off it: a
 * missing file, wrong arguments, a full store, or a resident that stops answering. The fixture's
 * loader keeps its calls and output between runs, so tests that compare several runs build a
 * LoaderSetup for each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "keystow/keystow.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "reports.h"
#include "tests/keys/body_builder.h"

namespace keystow {
namespace {

using keys::testing::Body;
using testing::Call;
using testing::LoaderSetup;
using testing::padded;
using Words = std::vector<uint16_t>;

// The emptying of every slot from the given one on.
std::string emptying(int from) {
  // Each name brings its own leading blank, so the result can be appended straight to a call list;
  // from kSlotCount on it is empty.
  std::string text;
  for (int slot = from; slot < protocol::kSlotCount; ++slot)
    text += " MacroSetDescription MacroSetBody";
  return text;
}

class KeystowProgram : public ::testing::Test {
 protected:
  int run(const std::vector<std::string>& args) { return loader.run(args); }
  std::string order() const { return loader.setup.resident.order(); }
  std::string output() const { return loader.host.output(); }
  testing::FakeResident& resident() { return loader.resident(); }
  LoaderSetup loader;
};

TEST_F(KeystowProgram, LoadsAnExistingFileInTheGivenOrder) {
  // Two macros fill slots 0 and 1, so the emptying starts at slot 2. The MacroSetBody right after
  // FileClose stores the file name, not a macro.
  resident().files["MAIN.ksm"] = "!a <xOne>\nab\n*\n!b <xTwo>\nc\n*\n";
  EXPECT_EQ(run({}), kExitDone);
  EXPECT_EQ(output(), "Loading macros; Please Wait.\nDone.\n");
  // Each header's key (KeyCodeFor), its description, the body's keys, the body.
  EXPECT_EQ(order(),
            "ClientEnter FileOpen FileSeek FileTell FileSeek FileRead KeyCodeFor "
            "MacroSetDescription KeyCodeFor KeyCodeFor MacroSetBody KeyCodeFor MacroSetDescription "
            "KeyCodeFor MacroSetBody FileClose MacroSetBody MacroLoadNotice" +
                emptying(2) + " ClientLeave");
  EXPECT_EQ(resident().file_name, "MAIN.ksm");
  EXPECT_EQ(resident().slots[1].description, padded("Two"));
  EXPECT_EQ(resident().slots[1].body, Body().w('c').bytes);
  // The slots behind the loaded macros must end up without a key and with a blank description, so
  // that nothing of an earlier load remains.
  for (int slot = 2; slot < protocol::kSlotCount; ++slot) {
    EXPECT_EQ(resident().slots[slot].key, protocol::kNoKey);
    EXPECT_EQ(resident().slots[slot].description, padded(""));
  }
}

TEST_F(KeystowProgram, ServiceArguments) {
  resident().files["MAIN.ksm"] = "!a\nb\n*\n";
  run({});
  const auto& calls = resident().calls;
  // With one macro the calls are 0 ClientEnter, 1 FileOpen, 2 FileSeek, 3 FileTell, 4 FileSeek and
  // 5 FileRead; the indexes below rest on that order.
  const Call& open = calls[1];
  EXPECT_EQ(open.args[2], 8);  // "MAIN.ksm"
  EXPECT_EQ(open.args[3], 1);  // bare name
  EXPECT_EQ(open.args[4], 0);
  const uint16_t hb = open.args[0];
  // The first seek goes to the end so that FileTell gives the size, and the second goes back to
  // the start. That is where the read length of 7 comes from: "!a\nb\n*\n" has 7 bytes.
  EXPECT_EQ(calls[2].args, (Words{hb, 2, 0, 0}));
  EXPECT_EQ(calls[4].args, (Words{hb, 0, 0, 0}));
  const Call& read = calls[5];
  EXPECT_EQ(read.args[0], hb);
  EXPECT_EQ(read.args[2], binding::kClientDataSegment);
  EXPECT_EQ(read.args[3], 7);
  EXPECT_EQ(resident().calls_of(protocol::kFileClose).at(0).args, Words{hb});
  const auto bodies = resident().calls_of(protocol::kMacroSetBody);
  // Body 0 belongs to the macro and body 1 is the file name, sent from the same address and with
  // the same length as in FileOpen.
  EXPECT_EQ(bodies[1].args[0], static_cast<uint16_t>(protocol::kFileNameSlot));
  EXPECT_EQ(bodies[1].args[1], open.args[1]);
  EXPECT_EQ(bodies[1].args[2], 8);
  // The last slot is emptied with a zero address and a zero length.
  EXPECT_EQ(bodies.back().args, (Words{protocol::kSlotCount - 1, 0, 0}));
  EXPECT_EQ(resident().calls_of(protocol::kMacroSetDescription).back().args[2], protocol::kNoKey);
}

TEST_F(KeystowProgram, CreatesAMissingDefaultFile) {
  EXPECT_EQ(run({}), kExitDone);
  EXPECT_EQ(output(), "Done.\n");
  // Nothing is read here, so no loading message appears. The notice comes before the file name,
  // the reverse of the order for an existing file, and all slots are emptied.
  EXPECT_EQ(order(), "ClientEnter FileOpen FileCreate MacroLoadNotice MacroSetBody" + emptying(0) +
                         " ClientLeave");
  EXPECT_EQ(resident().created, std::vector<std::string>{"MAIN.ksm"});
  // FileCreate gets exactly the arguments that FileOpen was given.
  EXPECT_EQ(resident().calls[2].args, resident().calls[1].args);
  EXPECT_EQ(resident().file_name, "MAIN.ksm");
}

TEST_F(KeystowProgram, MainInCapitalsIsTheDefault) {
  EXPECT_EQ(run({"MAIN"}), kExitDone);
  EXPECT_EQ(resident().created, std::vector<std::string>{"MAIN.ksm"});
}

TEST_F(KeystowProgram, AnyOtherMissingNameIsNotFound) {
  // Creation hangs on the exact argument MAIN: other case, a path in front or a typed extension
  // all lead to "not found". ClientLeave must still follow ClientEnter.
  for (const char* name : {"main", "OTHER", "MAIN.ksm", "./MAIN"}) {
    LoaderSetup one;
    EXPECT_EQ(one.run({name}), kExitNotFound) << name;
    EXPECT_EQ(one.host.output(), "Macro file not found.\n");
    EXPECT_EQ(one.resident().order(), "ClientEnter FileOpen ClientLeave");
    EXPECT_TRUE(one.resident().created.empty());
  }
}

TEST_F(KeystowProgram, TheNameGetsItsExtensionAndTheBareNameFlag) {
  // The extension is added even where the argument already ends in it. The flag drops to 0 as soon
  // as the name holds '/', ':' or '\'; a blank does not matter.
  const struct {
    const char* argument;
    const char* file;
    uint16_t bare;
  } cases[] = {{"macros", "macros.ksm", 1}, {"x.ksm", "x.ksm.ksm", 1},
               {"dir/x", "dir/x.ksm", 0},   {"a:x", "a:x.ksm", 0},
               {"a\\x", "a\\x.ksm", 0},     {"Mixed Case", "Mixed Case.ksm", 1}};
  for (const auto& c : cases) {
    LoaderSetup one;
    one.resident().files[c.file] = "";
    EXPECT_EQ(one.run({c.argument}), kExitDone) << c.argument;
    const Call& open = one.resident().calls.at(1);
    EXPECT_EQ(open.args[3], c.bare) << c.argument;
    EXPECT_EQ(one.resident().file_name, c.file);
  }
}

TEST_F(KeystowProgram, TheResidentIsLookedForBeforeTheArguments) {
  LoaderSetup none;
  // With its memory zeroed the resident cannot be found. Two arguments are a usage error as well,
  // so the exit code shows which check comes first.
  none.setup.link.memory().assign(none.setup.link.memory().size(), 0);
  EXPECT_EQ(none.run({"a", "b"}), kExitNotLoaded);
  EXPECT_EQ(none.host.output(), "Halyard must be loaded.\n");
  EXPECT_TRUE(none.resident().calls.empty());

  EXPECT_EQ(run({"a", "b"}), kExitUsage);
  EXPECT_EQ(output(), "Usage: KEYSTOW [macrofilename]\n");
  // Too many arguments are refused before ClientEnter, so there is no client to leave.
  EXPECT_TRUE(resident().calls.empty());
}

TEST_F(KeystowProgram, AResidentGoneDuringTheRunIsReportedInsteadOfDone) {
  const std::string file = "!a\nb\n*\n";
  resident().files["MAIN.ksm"] = file;
  ASSERT_EQ(run({}), kExitDone);
  // The length of a complete run, taken from a run that must succeed, so that all - 1 answered
  // calls make the loss fall on ClientLeave.
  const int all = static_cast<int>(resident().calls.size());
  const std::string loading = "Loading macros; Please Wait.\n";
  const std::string lost = "Halyard must be loaded.\n";
  // For this file the calls are ClientEnter, FileOpen, FileSeek, FileTell, FileSeek, FileRead,
  // KeyCodeFor, MacroSetDescription, KeyCodeFor and MacroSetBody. Nine answers therefore bring the
  // loss to MacroSetBody.
  const struct {
    int answered;
    std::string out;
  } cases[] = {
      {0, lost},                  // at ClientEnter
      {1, lost},                  // at FileOpen: not taken for a missing file
      {2, loading + lost},        // at the first FileSeek
      {9, loading + lost},        // at MacroSetBody: not taken for a full store
      {all - 1, loading + lost},  // at ClientLeave
  };
  for (const auto& c : cases) {
    LoaderSetup one;
    one.resident().files["MAIN.ksm"] = file;
    EXPECT_EQ(one.run_losing_after(c.answered, {}), kExitNotLoaded) << c.answered;
    EXPECT_EQ(one.host.output(), c.out) << c.answered;
    // The unanswered call does not reach the resident, and its record ends at the last answered
    // one.
    EXPECT_EQ(static_cast<int>(one.resident().calls.size()), c.answered);
  }
}

TEST_F(KeystowProgram, AResidentGoneAfterAMissingFileKeepsTheNotFoundOutcome) {
  // Two answers cover ClientEnter and FileOpen, so the loss falls on ClientLeave. After a
  // successful load the same loss changes the exit code; here the earlier outcome stands.
  EXPECT_EQ(loader.run_losing_after(2, {"other"}), kExitNotFound);
  EXPECT_EQ(output(), "Macro file not found.\n");
  EXPECT_EQ(order(), "ClientEnter FileOpen");
}

TEST_F(KeystowProgram, ArgumentsOfMoreThanFiftyTwoCharacters) {
  const std::string longest(52, 'n');
  resident().files[longest + ".ksm"] = "";
  EXPECT_EQ(run({longest}), kExitDone);
  // 52 characters and the 4 of ".ksm" make 56.
  EXPECT_EQ(resident().calls.at(1).args[2], 56);

  LoaderSetup longer;
  EXPECT_EQ(longer.run({longest + "n"}), kExitUsage);
  EXPECT_EQ(longer.host.output(), "Usage: KEYSTOW [macrofilename]\n");
  // The length is checked after ClientEnter, unlike the number of arguments, so this usage error
  // has to leave the client again.
  EXPECT_EQ(longer.resident().order(), "ClientEnter ClientLeave");
}

TEST_F(KeystowProgram, ReadsAtMost16384Bytes) {
  // 16379 filler bytes and the 5 of "\n!a\nZ" make 16384. The Y added in the second round is byte
  // 16385 and must not turn up in the body.
  const std::string exact = std::string(16379, 'x') + "\n!a\nZ";
  ASSERT_EQ(exact.size(), 16384u);
  for (const std::string& file : {exact, exact + "Y"}) {
    LoaderSetup one;
    one.resident().files["big.ksm"] = file;
    one.run({"big"});
    EXPECT_EQ(one.resident().calls_of(protocol::kFileRead).at(0).args[3], 16384);
    EXPECT_EQ(one.resident().slots[0].body, Body().w('Z').bytes) << file.size();
  }
}

TEST_F(KeystowProgram, ThirtyMacrosEmptyNoSlot) {
  std::string text;
  for (int i = 0; i < 31; ++i) text += "!a\nq\n*\n";
  resident().files["MAIN.ksm"] = text;
  run({});
  EXPECT_EQ(output(),
            "Loading macros; Please Wait.\nToo many macros in file, truncating at 30\nDone.\n");
  // 30 macro bodies and the file name make 31 calls, which leaves no room for an emptying call.
  // The 31st macro sends none either.
  EXPECT_EQ(resident().calls_of(protocol::kMacroSetBody).size(),
            protocol::kSlotCount + 1u);  // every slot's body and the file name
}

TEST_F(KeystowProgram, AStoreTooSmallEmptiesTheRest) {
  resident().files["MAIN.ksm"] = "!a\nabc\n*\n!b\ndefgh\n*\n!c\nx\n*\n";
  // "abc" takes 6 of the 8 bytes, and "defgh" needs 10. The third macro, with 2 bytes, is not
  // tried after that failure.
  resident().store_bytes = 8;
  EXPECT_EQ(run({}), kExitDone);
  EXPECT_EQ(output(), "Loading macros; Please Wait.\nNo more room for macro definitions\nDone.\n");
  EXPECT_EQ(resident().slots[0].body.size(), 6u);
  for (int slot = 1; slot < protocol::kSlotCount; ++slot)
    EXPECT_TRUE(resident().slots[slot].body.empty());
  // Slot 1 is emptied by the compiler and again with the unfilled slots.
  EXPECT_EQ(resident().calls_of(protocol::kMacroSetDescription).size(),
            2u + 1u + (protocol::kSlotCount - 1));
}

TEST_F(KeystowProgram, AnEmptyFileFillsNoSlot) {
  resident().files["empty.ksm"] = "";
  EXPECT_EQ(run({"empty"}), kExitDone);
  // An empty file goes through the same seek, read and close as a full one. No KeyCodeFor appears,
  // and all slots are emptied.
  EXPECT_EQ(order(),
            "ClientEnter FileOpen FileSeek FileTell FileSeek FileRead FileClose MacroSetBody "
            "MacroLoadNotice" +
                emptying(0) + " ClientLeave");
  EXPECT_EQ(resident().file_name, "empty.ksm");
}

}  // namespace
}  // namespace keystow
