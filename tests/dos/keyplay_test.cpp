// KEYPLAY.EXE under DOSBox, from the tables of the POSIX end-to-end tests:
// without a resident, and against HALYARD.EXE loaded afresh for each case
// with its store loaded by KEYSTOW.EXE; a quoted description with a blank
// arrives as one argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/command_line.h"
#include "tests/dos/dosbox_suite.h"
#include "tests/keyplay/e2e_cases.h"

namespace {

TEST(KeyplayDos, WithoutAResident) {
  dos_test::Suite suite;
  for (const keyplay_e2e::Case& c : keyplay_e2e::kWithoutResident)
    suite.add({dos_test::command_line("KEYPLAY", c.argc, c.args)});
  std::string error;
  ASSERT_TRUE(suite.run(error)) << error;
  for (size_t i = 0; i < keyplay_e2e::kWithoutResident.size(); ++i) {
    const keyplay_e2e::Case& c = keyplay_e2e::kWithoutResident[i];
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(suite.outcome(i).status, c.status);
    EXPECT_EQ(suite.outcome(i).text(), c.out);
  }
}

TEST(KeyplayDos, WithAResident) {
  dos_test::Suite suite(120);
  std::vector<size_t> runs;
  for (const keyplay_e2e::ResidentCase& c : keyplay_e2e::kWithResident) {
    suite.add({"HALYARD"});
    dos_test::Case load{"KEYSTOW"};
    load.files["MAIN.ksm"] = std::string(keyplay_e2e::kStoreFile);
    suite.add(load);
    runs.push_back(suite.add({dos_test::command_line("KEYPLAY", c.run.argc, c.run.args)}));
    suite.add({"HALYARD PLAYED /HEX"});
    suite.add({"HALYARD STOP"});
  }
  std::string error;
  ASSERT_TRUE(suite.run(error)) << error;
  for (size_t i = 0; i < keyplay_e2e::kWithResident.size(); ++i) {
    const keyplay_e2e::ResidentCase& c = keyplay_e2e::kWithResident[i];
    SCOPED_TRACE(std::string(c.run.name));
    const size_t at = runs[i];
    EXPECT_EQ(suite.outcome(at - 2).text(), "Halyard loaded.\n");
    EXPECT_EQ(suite.outcome(at - 1).status, 0);
    EXPECT_EQ(suite.outcome(at).status, c.run.status);
    EXPECT_EQ(suite.outcome(at).text(), c.run.out);
    EXPECT_EQ(suite.outcome(at + 1).text(), c.played);
    EXPECT_EQ(suite.outcome(at + 2).status, 0);
  }
}

}  // namespace
