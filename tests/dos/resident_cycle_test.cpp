// HALYARD loaded and unloaded a hundred times in one DOSBox session, each
// time with its output redirected, its store in extended memory, loaded
// low and loaded high: DOS has as many files left to open afterwards as
// before, and as much memory of each kind.
#include "tests/dos/resident_cycle.h"

#include <gtest/gtest.h>

#include "tests/dos/resident_memory.h"
#include "tests/dos/suite_test.h"

namespace dos_test {
namespace {

// The steps are two probes, the commands of resident_cycle() repeated kResidentCycles times, and
// the same two probes again, all in one session so that a small loss in each cycle adds up.
// Fixture is the derived class itself, which gives each memory setup its own copy of the static
// step indices.
template <typename Fixture, Offered kMemory>
class CycleSuite : public SuiteTest<Fixture> {
  using Base = SuiteTest<Fixture>;

 public:
  static void SetUpTestSuite() {
    Base::new_suite();
    Suite& suite = *Base::suite_;
    suite.offer(kMemory);
    before_ = suite.add({kFileTableProbe});
    memory_before_ = suite.add({kMemoryProbe});
    for (int i = 0; i < kResidentCycles; ++i)
      for (const std::string& command : resident_cycle()) suite.add({command});
    after_ = suite.add({kFileTableProbe});
    memory_after_ = suite.add({kMemoryProbe});
    Base::run_suite(std::string("HALYARD cycle suite, ") + offered_name(kMemory));
  }

 protected:
  static long value(size_t step, const char* name) {
    return info_value(Base::suite_->outcome(step).text(), name);
  }
  // The steps between the first probes and the last are the cycle commands: 100 cycles of two, at
  // indices 2 to 201. This relies on add() numbering the steps consecutively. The assertion stops
  // at the first failed command, naming its index and output.
  static void expect_every_load_and_stop_succeeds() {
    for (size_t i = memory_before_ + 1; i < after_; ++i)
      ASSERT_EQ(Base::suite_->outcome(i).status, 0)
          << "case " << i << ": " << Base::suite_->outcome(i).output;
  }
  static void expect_files_and_memory_as_before() {
    const long before = value(before_, "openable");
    // info_value gives -1 for a missing name, so this bound, 100 / 10 = 10, also keeps two missing
    // values from comparing equal below.
    ASSERT_GT(before, kResidentCycles / 10) << Base::suite_->outcome(before_).output;
    EXPECT_EQ(value(after_, "openable"), before) << Base::suite_->outcome(after_).output;
    EXPECT_EQ(value(memory_after_, "largest_free"), value(memory_before_, "largest_free"));
    EXPECT_EQ(value(memory_after_, "halyard_low"), 0);
    EXPECT_EQ(value(memory_after_, "halyard_high"), 0);
    // Without this, a session that had no extended memory to offer would pass the next comparison
    // as 0 against 0.
    EXPECT_GT(value(memory_before_, "extended_free"), 0);
    EXPECT_EQ(value(memory_after_, "extended_free"), value(memory_before_, "extended_free"));
  }

  static inline size_t before_ = 0, memory_before_ = 0, after_ = 0, memory_after_ = 0;
};

class DosResidentCycle : public CycleSuite<DosResidentCycle, Offered::kExtended> {};
class DosResidentCycleHigh : public CycleSuite<DosResidentCycleHigh, Offered::kUpper> {};

TEST_F(DosResidentCycle, EveryLoadAndStopSucceeds) {
  expect_every_load_and_stop_succeeds();
}

TEST_F(DosResidentCycle, FilesAndMemoryLeftAreTheSameAfterTheCycles) {
  expect_files_and_memory_as_before();
}

TEST_F(DosResidentCycleHigh, EveryLoadAndStopSucceeds) {
  expect_every_load_and_stop_succeeds();
}

TEST_F(DosResidentCycleHigh, FilesAndMemoryLeftAreTheSameAfterTheCycles) {
  expect_files_and_memory_as_before();
}

}  // namespace
}  // namespace dos_test
