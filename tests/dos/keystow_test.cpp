// KEYSTOW.EXE under DOSBox, from the tables of the POSIX end-to-end tests:
// without a resident, and against HALYARD.EXE loaded afresh for each case,
// its store and trace afterwards equal to the POSIX resident's for the
// same case (pointer and segment words masked).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/command_line.h"
#include "tests/dos/dos_files.h"
#include "tests/dos/dosbox_suite.h"
#include "tests/dos/suite_test.h"
#include "tests/keystow/e2e_cases.h"
#include "tests/keystow/e2e_run.h"
#include "tests/support/trace.h"

namespace {

using keystow_e2e::ResidentCase;

std::string load_command(const ResidentCase& c) {
  std::string command = "HALYARD /TRACE";
  if (c.store_bytes != 0) command += " /STORE=" + std::to_string(c.store_bytes);
  if (!c.fail.empty()) command += " /FAIL=" + c.fail;
  return command;
}

std::string keystow_command(const ResidentCase& c) {
  std::string command = "KEYSTOW";
  for (const std::string& arg : c.args) command += " " + arg;
  return command;
}

// The case as the POSIX programs run it: a DOS-only case has a POSIX one
// of the same name, with the POSIX spelling of its arguments.
ResidentCase posix_twin(const ResidentCase& c) {
  if (c.platform != support::Platform::kDos) return c;
  for (const ResidentCase& other : keystow_e2e::with_resident())
    if (other.name == c.name && other.platform == support::Platform::kPosix) return other;
  ADD_FAILURE() << "no POSIX case named " << c.name;
  return c;
}

// The POSIX store as DOS shows it: the name of the file as this case typed
// it, in JSON.
std::string with_dos_name(std::string json, const ResidentCase& posix, const ResidentCase& dos) {
  if (posix.args == dos.args || dos.args.empty()) return json;
  auto quoted = [](const std::string& arg) {
    std::string text = "\"file\": \"";
    for (char c : arg) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return text + ".ksm\"";
  };
  const size_t at = json.find(quoted(posix.args[0]));
  if (at != std::string::npos) json.replace(at, quoted(posix.args[0]).size(), quoted(dos.args[0]));
  return json;
}

// Where each step of a case ran in the suite.
struct Steps {
  size_t load, keystow, json, trace, stop;
};

std::vector<ResidentCase> dos_cases() {
  std::vector<ResidentCase> cases;
  for (const ResidentCase& c : keystow_e2e::with_resident())
    if (support::holds_on(c.platform, support::Platform::kDos)) cases.push_back(c);
  return cases;
}

// One session: the cases without a resident first, then each resident
// case loads HALYARD.EXE with its options and unloads it again.
class KeystowDos : public dos_test::SuiteTest<KeystowDos> {
 public:
  static void SetUpTestSuite() {
    new_suite(300);
    cases_ = dos_cases();
    for (const keystow_e2e::Case& c : keystow_e2e::kWithoutResident)
      without_.push_back(suite_->add({dos_test::command_line("KEYSTOW", c.argc, c.args)}));
    for (const ResidentCase& c : cases_) {
      dos_test::Case run{keystow_command(c)};
      for (const keystow_e2e::File& file : c.files) run.files[file.name] = file.bytes;
      steps_.push_back({suite_->add({load_command(c)}), suite_->add(run),
                        suite_->add({"HALYARD SLOTS /JSON"}), suite_->add({"HALYARD TRACE"}),
                        suite_->add({"HALYARD STOP"})});
    }
    run_suite("KEYSTOW suite");
  }

 protected:
  static inline std::vector<ResidentCase> cases_;
  static inline std::vector<size_t> without_;
  static inline std::vector<Steps> steps_;
};

TEST_F(KeystowDos, WithoutAResident) {
  for (size_t i = 0; i < keystow_e2e::kWithoutResident.size(); ++i) {
    const keystow_e2e::Case& c = keystow_e2e::kWithoutResident[i];
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(suite_->outcome(without_[i]).status, c.status);
    EXPECT_EQ(suite_->outcome(without_[i]).text(), c.out);
  }
}

TEST_F(KeystowDos, WithAResidentAsOnPosix) {
  for (size_t i = 0; i < cases_.size(); ++i) {
    const ResidentCase& c = cases_[i];
    const Steps& at = steps_[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(suite_->outcome(at.load).text(), "Halyard loaded.\n");
    EXPECT_EQ(suite_->outcome(at.keystow).status, c.status);
    EXPECT_EQ(suite_->outcome(at.keystow).text(), c.out);
    for (const keystow_e2e::File& file : c.made)
      EXPECT_EQ(dos_test::read_dos_file(suite_->dir(at.keystow), file.name), file.bytes)
          << file.name;
    const ResidentCase twin = posix_twin(c);
    const keystow_e2e::PosixRun posix = keystow_e2e::run_on_posix(twin);
    EXPECT_EQ(suite_->outcome(at.json).status, 0);
    EXPECT_EQ(suite_->outcome(at.json).text(), with_dos_name(posix.slots_json, twin, c));
    EXPECT_EQ(support::masked_trace(suite_->outcome(at.trace).text()),
              support::masked_trace(posix.trace));
    EXPECT_EQ(suite_->outcome(at.stop).status, 0);
  }
}

}  // namespace
