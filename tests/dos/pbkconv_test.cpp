// PBKCONV.EXE under DOSBox, from the tables of the POSIX end-to-end tests:
// without a resident, and against HALYARD.EXE loaded afresh for each case
// (with the case's failure rule), its messages, exit status and books
// equal to the POSIX program's for the same case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/dos/command_line.h"
#include "tests/dos/dos_files.h"
#include "tests/dos/dosbox_suite.h"
#include "tests/dos/suite_test.h"
#include "tests/pbkconv/e2e_cases.h"
#include "tests/pbkconv/e2e_run.h"

namespace {

using pbkconv_e2e::ResidentCase;

// Joins the arguments with single spaces and no quoting: {"A", "B"} becomes "PBKCONV A B", and
// nothing here keeps an argument with a space in it together. The cases without a resident go
// through dos_test::command_line instead, which also takes their argc.
std::string pbkconv_command(const ResidentCase& c) {
  std::string command = "PBKCONV";
  for (const std::string& arg : c.args) command += " " + arg;
  return command;
}

// One session: the cases without a resident first, then each resident
// case loads HALYARD.EXE with its failure rule and unloads it again.
class PbkconvDos : public dos_test::SuiteTest<PbkconvDos> {
 public:
  // Queues every case first and runs the session once at the end. The tests look up the DOS
  // outcomes by the indices that add() returned, so without_ and runs_ must be filled in the order
  // of their case lists.
  static void SetUpTestSuite() {
    new_suite(300);
    without_cases_ = pbkconv_e2e::without_resident();
    resident_cases_ = pbkconv_e2e::with_resident();
    for (const pbkconv_e2e::Case& c : without_cases_) {
      dos_test::Case run{dos_test::command_line("PBKCONV", c.argc, c.args),
                         dos_test::dos_text(c.input)};
      run.files[std::string(pbkconv_e2e::kInputFile)] = dos_test::dos_text(pbkconv_e2e::kInputText);
      without_.push_back(suite_->add(run));
    }
    for (const ResidentCase& c : resident_cases_) {
      // An empty rule loads the resident with no /FAIL at all; a rule such as FileRead:1:5 gives
      // "HALYARD /FAIL=FileRead:1:5".
      suite_->add({c.fail.empty() ? "HALYARD" : "HALYARD /FAIL=" + c.fail});
      dos_test::Case run{pbkconv_command(c), dos_test::dos_text(c.input)};
      // These bytes go in as the case gives them, without the dos_text conversion that the input
      // gets.
      for (const pbkconv_e2e::File& file : c.files) run.files[file.name] = file.bytes;
      // Only the middle index of the three is kept. The test finds the load at runs_[i] - 1 and
      // the unload at runs_[i] + 1, so nothing may be queued between these three commands.
      runs_.push_back(suite_->add(run));
      suite_->add({"HALYARD STOP"});
    }
    run_suite("PBKCONV suite");
  }

 protected:
  static inline std::vector<pbkconv_e2e::Case> without_cases_;
  static inline std::vector<ResidentCase> resident_cases_;
  static inline std::vector<size_t> without_;
  static inline std::vector<size_t> runs_;
};

TEST_F(PbkconvDos, WithoutAResident) {
  const std::vector<pbkconv_e2e::Case>& cases = without_cases_;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].name));
    const std::string dir = suite_->dir(without_[i]);
    EXPECT_EQ(suite_->outcome(without_[i]).status, cases[i].status);
    EXPECT_EQ(suite_->outcome(without_[i]).text(), cases[i].out);
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + std::string(pbkconv_e2e::kOutputFile)));
    EXPECT_FALSE(std::filesystem::exists(dir + "/OUT.PBK"));
  }
}

TEST_F(PbkconvDos, WithAResidentAsOnPosix) {
  const std::vector<ResidentCase>& cases = resident_cases_;
  for (size_t i = 0; i < cases.size(); ++i) {
    const ResidentCase& c = cases[i];
    const dos_test::Outcome& dos = suite_->outcome(runs_[i]);
    const std::string dir = suite_->dir(runs_[i]);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(suite_->outcome(runs_[i] - 1).text(), "Halyard loaded.\n");
    EXPECT_EQ(suite_->outcome(runs_[i] + 1).status, 0);
    const pbkconv_e2e::PosixRun posix = pbkconv_e2e::run_on_posix(c);
    EXPECT_EQ(dos.status, c.status);
    EXPECT_EQ(dos.status, posix.run.status);
    // A case may leave its text unset; the comparison with the POSIX run below then checks the
    // messages alone.
    if (c.out) {
      EXPECT_EQ(dos.text(), *c.out);
    }
    EXPECT_EQ(dos.text(), posix.run.out);
    for (const std::string& name : c.made) {
      // The at() below would throw for a missing name, so this ends the test first, leaving the
      // later cases unchecked.
      ASSERT_TRUE(posix.files.contains(name)) << name;
      EXPECT_EQ(dos_test::read_dos_file(dir, name), posix.files.at(name)) << name;
    }
    for (const std::string& name : c.absent)
      EXPECT_EQ(dos_test::read_dos_file(dir, name), std::nullopt) << name;
    for (const std::string& name : c.unchanged)
      EXPECT_EQ(dos_test::read_dos_file(dir, name), pbkconv_e2e::input_bytes(c, name)) << name;
  }
}

}  // namespace
