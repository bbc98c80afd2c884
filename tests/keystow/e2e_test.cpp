// The built keystow against a private resident: exit statuses, messages,
// the store as `halyard slots --json` shows it, and the traced calls.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compiled_cases.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "reports.h"
#include "tests/keystow/e2e_cases.h"
#include "tests/keystow/e2e_run.h"

namespace keystow {
namespace {

using testing::emptying_from;
using testing::padded;
using testing::service_order;

// Gives each test a working directory and a resident of its own. Runs within one test share both,
// so the store and the trace carry over from one run to the next.
class KeystowE2e : public ::testing::Test {
 protected:
  // A list passed in replaces the default, so a derived fixture that still wants the trace must
  // name --trace itself.
  explicit KeystowE2e(std::vector<std::string> options = {"--trace"}) : resident(options) {}

  // Runs the program inside the work directory, which is why tests can name macro files without a
  // path.
  e2e::RunResult keystow(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {e2e::bin("keystow")};
    argv.insert(argv.end(), args.begin(), args.end());
    return resident.run(argv, {.cwd = work.path()});
  }
  testing::StoreReport store() {
    testing::StoreReport report;
    EXPECT_TRUE(testing::parse_slots_json(resident.halyard({"slots", "--json"}).out, report));
    return report;
  }
  // Returns the calls traced so far, those of earlier runs in the same test included.
  std::vector<testing::TraceLine> trace() {
    return testing::parse_trace(resident.halyard({"trace"}).out);
  }

  e2e::TempDir work;
  e2e::PrivateResident resident;
};

TEST_F(KeystowE2e, StoresEveryCompiledCase) {
  work.write("cases.ksm", testing::compiled_cases_file());
  const e2e::RunResult r = keystow({"cases"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Loading macros; Please Wait.\nDone.\n");
  EXPECT_EQ(r.err, "");
  const testing::StoreReport s = store();
  // Stops the test here if the report is short, since the loop below indexes the slots by case
  // number.
  ASSERT_EQ(s.slots.size(), static_cast<size_t>(protocol::kSlotCount));
  EXPECT_EQ(s.file, "cases.ksm");
  const auto cases = testing::compiled_cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    // Both sides are hex text of the raw bytes; a mismatch also prints the macro source that
    // caused it.
    EXPECT_EQ(s.slots[i].body, testing::to_hex(cases[i].compiled.bytes)) << cases[i].body;
    EXPECT_EQ(s.slots[i].description, padded(cases[i].description));
  }
}

TEST_F(KeystowE2e, ServiceCallsForAnExistingFile) {
  work.write("MAIN.ksm", "!a <xOne>\r\nab\r\n*\r\n");
  ASSERT_EQ(keystow().status, 0);
  const auto calls = trace();
  // The first seek goes to the end so that the tell yields the file size, and the second goes back
  // before the read. The MacroSetBody after FileClose stores the file name rather than a macro.
  // One macro fills slot 0, so emptying starts at slot 1.
  EXPECT_EQ(service_order(calls),
            "ClientEnter FileOpen FileSeek FileTell FileSeek FileRead MacroSetDescription "
            "MacroSetBody FileClose MacroSetBody MacroLoadNotice" +
                emptying_from(1) + " ClientLeave");
  // Guards the indexing below, which reaches calls[5].
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(calls[1].name, "FileOpen");
  EXPECT_EQ(calls[1].args.size(), 5u);
  EXPECT_EQ(calls[1].args[2], 8);  // "MAIN.ksm"
  EXPECT_EQ(calls[1].args[3], 1);
  // The seek repeats the first argument word of the open, then gives origin 2, the end of the
  // file, and a zero offset in two words.
  EXPECT_EQ(calls[2].args, (std::vector<uint16_t>{calls[1].args[0], 2, 0, 0}));
  EXPECT_EQ(calls[5].args[3], 18);  // the whole file
}

TEST_F(KeystowE2e, AMissingMainFileIsCreated) {
  const e2e::RunResult r = keystow();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Done.\n");
  EXPECT_TRUE(work.exists("MAIN.ksm"));
  // With no macro to load there is no read, the only MacroSetBody before the emptying is the one
  // for the file name, and slots are emptied from 0.
  EXPECT_EQ(service_order(trace()), "ClientEnter FileOpen FileCreate MacroLoadNotice MacroSetBody" +
                                        emptying_from(0) + " ClientLeave");
  EXPECT_EQ(store().file, "MAIN.ksm");
}

// The cases shared with the DOS tests, each against a fresh resident.
TEST(KeystowWithAResident, EveryCaseOfTheSharedTable) {
  for (const keystow_e2e::ResidentCase& c : keystow_e2e::with_resident()) {
    // Some rows exist once per platform because the directory separator differs; those for DOS
    // alone are passed over.
    if (!support::holds_on(c.platform, support::Platform::kPosix)) continue;
    SCOPED_TRACE(c.name);
    const keystow_e2e::PosixRun r = keystow_e2e::run_on_posix(c);
    EXPECT_EQ(r.run.status, c.status);
    EXPECT_EQ(r.run.out, c.out);
    EXPECT_EQ(r.run.err, "");
    // An unset list means the order is not checked here, while an empty string demands that the
    // run makes no call at all.
    if (c.calls) {
      EXPECT_EQ(service_order(testing::parse_trace(r.trace)), *c.calls);
    }
    // run_on_posix adds one entry per expected file, in the same order, so the indices match. A
    // file that was not written reads as "(absent)" and fails the comparison.
    for (size_t i = 0; i < c.made.size(); ++i)
      EXPECT_EQ(r.made[i], c.made[i].bytes) << c.made[i].name;
  }
}

TEST_F(KeystowE2e, WithoutAResident) {
  e2e::TempDir nowhere;
  // Points the program at a directory that does not exist, so it finds neither the fixture's
  // resident nor one already running on the machine.
  const e2e::RunOptions options{.cwd = work.path(), .env = {{"HALYARD_DIR", nowhere.file("none")}}};
  // The resident is looked for before the arguments are.
  for (const keystow_e2e::Case& c : keystow_e2e::kWithoutResident) {
    SCOPED_TRACE(std::string(c.name));
    std::vector<std::string> argv = {e2e::bin("keystow")};
    // The argument array has a fixed size; argc tells how many entries count, so unused ones are
    // not passed as empty arguments.
    for (size_t i = 0; i < c.argc; ++i) argv.emplace_back(c.args[i]);
    const e2e::RunResult r = e2e::run(argv, options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(KeystowE2e, NamesArePathsRelativeToTheCurrentDirectory) {
  std::filesystem::create_directory(work.file("sub"));
  work.write("sub/x.ksm", "!q <xDeep>\nz\n*\n");
  // The suffix is added even to a name that already ends in it: the argument "x.ksm" opens this
  // file.
  work.write("x.ksm.ksm", "!r\ny\n*\n");
  ASSERT_EQ(keystow({"sub/x"}).status, 0);
  EXPECT_EQ(store().slots[0].description, padded("Deep"));
  ASSERT_EQ(keystow({"x.ksm"}).status, 0);
  EXPECT_EQ(store().file, "x.ksm.ksm");
  std::vector<uint16_t> bare;
  // The trace covers both runs, with one open each. The fourth argument word is 0 for the name
  // with a directory and 1 for the bare one.
  for (const auto& call : trace())
    if (call.service == protocol::kFileOpen) bare.push_back(call.args[3]);
  EXPECT_EQ(bare, (std::vector<uint16_t>{0, 1}));
}

TEST_F(KeystowE2e, LimitsOfTheFileAndTheStore) {
  // 16379 bytes of filler and 5 more make 16384. The macro has no end line, so the end of the text
  // closes it; the 'Y' added in the second file lies past what is read and must not reach the
  // body.
  const std::string exact = std::string(16379, 'x') + "\n!a\nZ";
  work.write("exact.ksm", exact);
  work.write("over.ksm", exact + "Y");
  for (const char* name : {"exact", "over"}) {
    ASSERT_EQ(keystow({name}).status, 0);
    EXPECT_EQ(store().slots[0].body, "5a00") << name;
  }
  std::string many;
  for (int i = 0; i < 31; ++i) many += "!k\nq\n*\n";
  work.write("many.ksm", many);
  EXPECT_EQ(keystow({"many"}).out,
            "Loading macros; Please Wait.\nToo many macros in file, truncating at 30\nDone.\n");
  work.write("large.ksm",
             "!a\n" + std::string(4093, 'a') + "{TEXT;1;1;" + std::string(99, 't') + "}\n*\n");
  EXPECT_EQ(keystow({"large"}).out,
            "Loading macros; Please Wait.\nMacro too large, truncating\nDone.\n");
  // The 4093 letters take 8186 bytes, and the TEXT statement that no longer fits is left out
  // whole. The report is hex, two digits per byte.
  EXPECT_EQ(store().slots[0].body.size(), 2u * 8186);
}

class SmallStoreE2e : public KeystowE2e {
 protected:
  SmallStoreE2e() : KeystowE2e({"--trace", "--store-bytes", "10"}) {}
};

TEST_F(SmallStoreE2e, AStoreTooSmallForTheFile) {
  // The first body takes 6 of the 10 bytes; the second needs 10 more and is refused, which must
  // leave its slot blank and without a key.
  work.write("MAIN.ksm", "!a <xOne>\nabc\n*\n!b <xTwo>\ndefgh\n*\n!c\nx\n*\n");
  const e2e::RunResult r = keystow();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Loading macros; Please Wait.\nNo more room for macro definitions\nDone.\n");
  const auto s = store();
  EXPECT_EQ(s.slots[0].body, "610062006300");
  EXPECT_EQ(s.slots[1].description, padded(""));
  EXPECT_EQ(s.slots[1].key, protocol::kNoKey);
  EXPECT_EQ(s.slots[1].body, "");
}

TEST_F(KeystowE2e, TheExampleFileLoadsCleanly) {
  std::ifstream example(e2e::source_path("examples/MAIN.ksm"), std::ios::binary);
  work.write("MAIN.ksm", std::string(std::istreambuf_iterator<char>(example), {}));
  const e2e::RunResult r = keystow();
  // The exact output also rules out any message about truncation or lack of room.
  EXPECT_EQ(r.out, "Loading macros; Please Wait.\nDone.\n");
  bool greeting = false;
  for (const auto& slot : store().slots) greeting |= slot.description == padded("Greeting");
  EXPECT_TRUE(greeting);
  EXPECT_NE(resident.halyard({"slots"}).out.find("Greeting"), std::string::npos);
}

}  // namespace
}  // namespace keystow
