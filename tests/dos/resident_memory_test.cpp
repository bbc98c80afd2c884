// The memory HALYARD keeps under DOSBox, without upper memory and with it:
// where DOS offers upper memory blocks its code and data go there with the
// store and the played ring, a stub staying low, and STOP gives back every
// block.
#include "tests/dos/resident_memory.h"

#include <gtest/gtest.h>

#include <iostream>

#include "tests/dos/resident_cycle.h"
#include "tests/dos/suite_test.h"

namespace dos_test {
namespace {

template <typename Fixture, bool kUpper>
class MemorySuite : public SuiteTest<Fixture> {
 public:
  static void SetUpTestSuite() {
    SuiteTest<Fixture>::new_suite();
    if (kUpper) SuiteTest<Fixture>::suite_->offer_upper_memory();
    for (const std::string& command : memory_commands()) SuiteTest<Fixture>::suite_->add({command});
    SuiteTest<Fixture>::run_suite(kUpper ? "Memory suite, upper memory" : "Memory suite");
  }

 protected:
  static long value(size_t step, const char* name) {
    return info_value(SuiteTest<Fixture>::suite_->outcome(step).text(), name);
  }
  static void expect_all_given_back() {
    EXPECT_EQ(SuiteTest<Fixture>::suite_->outcome(MemorySteps::kLoad).status, 0);
    EXPECT_EQ(SuiteTest<Fixture>::suite_->outcome(MemorySteps::kStop).status, 0);
    EXPECT_EQ(value(MemorySteps::kAfter, "halyard_low"), 0);
    EXPECT_EQ(value(MemorySteps::kAfter, "halyard_high"), 0);
    EXPECT_EQ(value(MemorySteps::kAfter, "largest_free"),
              value(MemorySteps::kBefore, "largest_free"));
    std::cout << "HALYARD keeps " << value(MemorySteps::kLoaded, "halyard_low")
              << " bytes below 640 KiB and " << value(MemorySteps::kLoaded, "halyard_high")
              << " above\n";
  }
};

class DosMemory : public MemorySuite<DosMemory, false> {};
class DosUpperMemory : public MemorySuite<DosUpperMemory, true> {};

TEST_F(DosMemory, AllInConventionalMemoryAndAllGivenBack) {
  EXPECT_GT(value(MemorySteps::kLoaded, "halyard_low"), kDefaultBlocks);
  EXPECT_EQ(value(MemorySteps::kLoaded, "halyard_high"), 0);
  expect_all_given_back();
}

TEST_F(DosUpperMemory, AllButAStubGoesHighAndAllIsGivenBack) {
  // The image as well as the blocks: as much as a low load keeps.
  EXPECT_GT(value(MemorySteps::kLoaded, "halyard_high"), kDefaultBlocks + kMostLowWhenHigh);
  EXPECT_GT(value(MemorySteps::kLoaded, "halyard_low"), 0);
  EXPECT_LE(value(MemorySteps::kLoaded, "halyard_low"), kMostLowWhenHigh);
  expect_all_given_back();
}

}  // namespace
}  // namespace dos_test
