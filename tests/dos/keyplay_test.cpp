// KEYPLAY.EXE under DOSBox, from the tables of the POSIX end-to-end tests:
// without a resident, and against HALYARD.EXE loaded afresh for each case
// with its store loaded by KEYSTOW.EXE; a quoted description with a blank
// arrives as one argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/command_line.h"
#include "tests/dos/dosbox_suite.h"
#include "tests/dos/suite_test.h"
#include "tests/keyplay/e2e_cases.h"

namespace {

// One session: the cases without a resident first, then each resident
// case loads HALYARD.EXE and unloads it again.
class KeyplayDos : public dos_test::SuiteTest<KeyplayDos> {
 public:
  static void SetUpTestSuite() {
    new_suite(180);
    for (const keyplay_e2e::Case& c : keyplay_e2e::kWithoutResident)
      without_.push_back(suite_->add({dos_test::command_line("KEYPLAY", c.argc, c.args)}));
    for (const keyplay_e2e::ResidentCase& c : keyplay_e2e::kWithResident) {
      suite_->add({"HALYARD"});
      dos_test::Case load{"KEYSTOW"};
      load.files["MAIN.ksm"] = std::string(keyplay_e2e::kStoreFile);
      suite_->add(load);
      runs_.push_back(suite_->add({dos_test::command_line("KEYPLAY", c.run.argc, c.run.args)}));
      suite_->add({"HALYARD PLAYED /HEX"});
      suite_->add({"HALYARD STOP"});
    }
    run_suite("KEYPLAY suite");
  }

 protected:
  static inline std::vector<size_t> without_;
  static inline std::vector<size_t> runs_;
};

TEST_F(KeyplayDos, WithoutAResident) {
  for (size_t i = 0; i < keyplay_e2e::kWithoutResident.size(); ++i) {
    const keyplay_e2e::Case& c = keyplay_e2e::kWithoutResident[i];
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(suite_->outcome(without_[i]).status, c.status);
    EXPECT_EQ(suite_->outcome(without_[i]).text(), c.out);
  }
}

TEST_F(KeyplayDos, WithAResident) {
  for (size_t i = 0; i < keyplay_e2e::kWithResident.size(); ++i) {
    const keyplay_e2e::ResidentCase& c = keyplay_e2e::kWithResident[i];
    SCOPED_TRACE(std::string(c.run.name));
    const size_t at = runs_[i];
    EXPECT_EQ(suite_->outcome(at - 2).text(), "Halyard loaded.\n");
    EXPECT_EQ(suite_->outcome(at - 1).status, 0);
    EXPECT_EQ(suite_->outcome(at).status, c.run.status);
    EXPECT_EQ(suite_->outcome(at).text(), c.run.out);
    EXPECT_EQ(suite_->outcome(at + 1).text(), c.played);
    EXPECT_EQ(suite_->outcome(at + 2).status, 0);
  }
}

}  // namespace
