// The table of macro cases on a real DOS kernel: FreeDOS under QEMU, the
// same plan as the DOSBox suite's, each case's files in a folder of its
// own. One boot for the table.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/dos/freedos_session.h"
#include "tests/dos/machine_plan.h"

namespace dos_test {
namespace {

using machine_cases::Case;

// One session serves all the instances, so what each test needs is static: SetUpTestSuite queues
// every case's steps before the single run, and logs_ keeps, by case name, the indexes of the
// commands whose output the test reads.
class FreedosMachineTable : public testing::TestWithParam<Case> {
 public:
  static void SetUpTestSuite() {
    session_ = new FreedosSession(280);
    FreedosSession& s = *session_;
    s.add("HALYARD");
    int number = 0;
    for (const Case& c : machine_cases::kCases) {
      // Counting from 100 keeps the folder names equally long: the first case gets M\C100\, the
      // thirteenth M\C112\.
      const std::string folder = "M\\C" + std::to_string(100 + number++) + "\\";
      for (const PlanStep& step : plan_of(c, folder)) {
        for (const auto& [name, bytes] : step.files) s.put(folder + name, bytes);
        const size_t at = s.add(step.command);
        if (step.log) logs_[c.name].push_back(at);
      }
    }
    ran_ = s.run(error_);
    std::cout << "FreeDOS machine table: " << s.elapsed_ms() << " ms\n";
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

 protected:
  // A fatal failure here skips the test's body, so after a failed run no outcome is read and each
  // case reports the session's error.
  void SetUp() override { ASSERT_TRUE(ran_) << error_; }

  static inline FreedosSession* session_ = nullptr;
  static inline bool ran_ = false;
  static inline std::string error_;
  static inline std::map<std::string, std::vector<size_t>> logs_;
};

TEST_P(FreedosMachineTable, ProgramReceivesAndScreenShows) {
  const Case& c = GetParam();
  std::vector<std::string> logs;
  for (size_t at : logs_[c.name]) {
    EXPECT_EQ(session_->outcome(at).status, 0);
    logs.push_back(session_->outcome(at).output);
  }
  check_case(c, logs);
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string name;
  // GoogleTest takes only letters, digits and underscores in these names: "a-b c" becomes "a_b_c".
  // Two case names that differ only in punctuation would collide.
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, FreedosMachineTable, testing::ValuesIn(machine_cases::kCases),
                         case_name);

}  // namespace
}  // namespace dos_test
