// HALYARD loaded and unloaded a hundred times in one DOSBox session, each
// time with its output redirected: DOS has as many files left to open
// afterwards as before.
#include "tests/dos/resident_cycle.h"

#include <gtest/gtest.h>

#include "tests/dos/suite_test.h"

namespace dos_test {
namespace {

class DosResidentCycle : public SuiteTest<DosResidentCycle> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    before_ = suite_->add({kFileTableProbe});
    for (int i = 0; i < kResidentCycles; ++i)
      for (const std::string& command : resident_cycle()) suite_->add({command});
    after_ = suite_->add({kFileTableProbe});
    run_suite("HALYARD cycle suite");
  }

 protected:
  static inline size_t before_ = 0, after_ = 0;
};

TEST_F(DosResidentCycle, EveryLoadAndStopSucceeds) {
  for (size_t i = before_ + 1; i < after_; ++i)
    ASSERT_EQ(suite_->outcome(i).status, 0) << "case " << i << ": " << suite_->outcome(i).output;
}

TEST_F(DosResidentCycle, FilesLeftToOpenAreTheSameAfterTheCycles) {
  const long before = info_value(suite_->outcome(before_).text(), "openable");
  ASSERT_GT(before, kResidentCycles / 10) << suite_->outcome(before_).output;
  EXPECT_EQ(info_value(suite_->outcome(after_).text(), "openable"), before)
      << suite_->outcome(after_).output;
}

}  // namespace
}  // namespace dos_test
