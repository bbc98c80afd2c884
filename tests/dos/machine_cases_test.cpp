// The table of macro cases that the fake terminal runs, under DOSBox
// against HALYARD.EXE, as tests/dos/machine_plan.h lays it out: KEYLOG.EXE
// echoes what it reads as the table's program does and shows the screen's
// rows where the table looks at them. One DOSBox session for the table.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tests/dos/machine_plan.h"
#include "tests/dos/suite_test.h"

namespace {

using machine_cases::Case;

class DosMachineTable : public dos_test::SuiteTest<DosMachineTable>,
                        public testing::WithParamInterface<Case> {
 public:
  static void SetUpTestSuite() {
    suite_ = std::make_unique<dos_test::Suite>(240);
    suite_->add({"HALYARD"});
    for (const Case& c : machine_cases::kCases) {
      for (const dos_test::PlanStep& step : dos_test::plan_of(c, "")) {
        const size_t at = suite_->add({step.command, "", step.files});
        if (step.log) logs_[c.name].push_back(at);
      }
    }
    run_suite("DosMachineTable");
  }

 protected:
  static inline std::map<std::string, std::vector<size_t>> logs_;
};

TEST_P(DosMachineTable, ProgramReceivesAndScreenShows) {
  const Case& c = GetParam();
  std::vector<std::string> logs;
  for (size_t at : logs_[c.name]) {
    EXPECT_EQ(suite_->outcome(at).status, 0);
    logs.push_back(suite_->outcome(at).text());
  }
  dos_test::check_case(c, logs);
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, DosMachineTable, testing::ValuesIn(machine_cases::kCases),
                         case_name);

}  // namespace
