// The memory HALYARD keeps under DOSBox, with conventional memory alone,
// with extended memory and with upper memory: the store goes to extended
// memory where a driver offers it, and where DOS offers upper memory blocks
// the code and data go there too, a stub staying low; a load of a macro
// file takes its roll-back copy only while it runs, and STOP gives back
// every block. And the memory its commands need: each runs in 40 KiB of
// free memory as it does in all of it.
#include "tests/dos/resident_memory.h"

#include <gtest/gtest.h>

#include <iostream>

#include "tests/dos/resident_cycle.h"
#include "tests/dos/suite_test.h"

namespace dos_test {
namespace {

// The store of a load with the defaults in extended memory, in KiB: its
// bytes and the spare one that odd moves need, which a driver may round up
// to its own pages (DOSBox's are 4 KiB).
constexpr long kStoreKib = 33;
constexpr long kExtendedPageKib = 4;

template <typename Fixture, Offered kMemory>
class MemorySuite : public SuiteTest<Fixture> {
 public:
  static void SetUpTestSuite() {
    SuiteTest<Fixture>::new_suite();
    Suite& suite = *SuiteTest<Fixture>::suite_;
    suite.offer(kMemory);
    for (const std::string& command : memory_commands()) suite.add({command});
    suite.add({"HALYARD"});
    // The second load of the file has bodies to roll back.
    Case file_load{"KEYSTOW"};
    file_load.files["MAIN.ksm"] = "!{F2} < Greeting>\nHello, world!{Return}\n*\n";
    suite.add(file_load);
    file_loaded_ = suite.add(file_load);
    after_file_ = suite.add({kMemoryProbe});
    suite.add({"HALYARD STOP"});
    last_ = suite.add({kMemoryProbe});
    SuiteTest<Fixture>::run_suite(std::string("Memory suite, ") + offered_name(kMemory));
  }

 protected:
  static long value(size_t step, const char* name) {
    return info_value(SuiteTest<Fixture>::suite_->outcome(step).text(), name);
  }
  static void expect_all_given_back() {
    EXPECT_EQ(SuiteTest<Fixture>::suite_->outcome(MemorySteps::kLoad).status, 0);
    EXPECT_EQ(SuiteTest<Fixture>::suite_->outcome(MemorySteps::kStop).status, 0);
    for (size_t step : {size_t{MemorySteps::kAfter}, last_}) {
      EXPECT_EQ(value(step, "halyard_low"), 0);
      EXPECT_EQ(value(step, "halyard_high"), 0);
      EXPECT_EQ(value(step, "largest_free"), value(MemorySteps::kBefore, "largest_free"));
      EXPECT_EQ(value(step, "extended_free"), value(MemorySteps::kBefore, "extended_free"));
    }
    // What the resident keeps low lies at the bottom of the free memory,
    // with no hole left above it.
    EXPECT_EQ(
        value(MemorySteps::kLoaded, "largest_free"),
        value(MemorySteps::kBefore, "largest_free") - value(MemorySteps::kLoaded, "halyard_low"));
    // The roll-back copy went with the end of the file's load.
    EXPECT_EQ(SuiteTest<Fixture>::suite_->outcome(file_loaded_).status, 0)
        << SuiteTest<Fixture>::suite_->outcome(file_loaded_).output;
    for (const char* name : {"halyard_low", "halyard_high", "extended_free"})
      EXPECT_EQ(value(after_file_, name), value(MemorySteps::kLoaded, name)) << name;
    std::cout << "HALYARD keeps " << value(MemorySteps::kLoaded, "halyard_low")
              << " bytes below 640 KiB and " << value(MemorySteps::kLoaded, "halyard_high")
              << " above, and "
              << value(MemorySteps::kBefore, "extended_free") -
                     value(MemorySteps::kLoaded, "extended_free")
              << " KiB of extended memory\n";
  }
  static void expect_store_in_extended_memory() {
    const long taken =
        value(MemorySteps::kBefore, "extended_free") - value(MemorySteps::kLoaded, "extended_free");
    EXPECT_GE(taken, kStoreKib);
    EXPECT_LT(taken, kStoreKib + kExtendedPageKib);
  }

  static inline size_t file_loaded_ = 0, after_file_ = 0, last_ = 0;
};

class DosMemory : public MemorySuite<DosMemory, Offered::kConventional> {};
class DosExtendedMemory : public MemorySuite<DosExtendedMemory, Offered::kExtended> {};
class DosUpperMemory : public MemorySuite<DosUpperMemory, Offered::kUpper> {};
class DosNoFreeExtendedMemory
    : public MemorySuite<DosNoFreeExtendedMemory, Offered::kNoFreeExtended> {};

TEST_F(DosMemory, AllInConventionalMemoryAndAllGivenBack) {
  EXPECT_GT(value(MemorySteps::kLoaded, "halyard_low"), kDefaultBlocks);
  EXPECT_EQ(value(MemorySteps::kLoaded, "halyard_high"), 0);
  EXPECT_EQ(value(MemorySteps::kBefore, "extended_driver"), 0);
  EXPECT_EQ(value(MemorySteps::kBefore, "extended_free"), 0);
  expect_all_given_back();
}

TEST_F(DosExtendedMemory, TheStoreGoesToExtendedMemoryAndAtMost64KibStaysLow) {
  EXPECT_LE(value(MemorySteps::kLoaded, "halyard_low"), kMostLowWithExtended);
  EXPECT_EQ(value(MemorySteps::kLoaded, "halyard_high"), 0);
  expect_store_in_extended_memory();
  expect_all_given_back();
}

// A driver that has no memory to give leaves the store low, as no driver.
TEST_F(DosNoFreeExtendedMemory, TheStoreStaysInConventionalMemory) {
  EXPECT_GT(value(MemorySteps::kLoaded, "halyard_low"), kDefaultBlocks);
  EXPECT_EQ(value(MemorySteps::kLoaded, "halyard_high"), 0);
  EXPECT_EQ(value(MemorySteps::kBefore, "extended_driver"), 1);
  EXPECT_LT(value(MemorySteps::kBefore, "extended_free"), kStoreKib);
  expect_all_given_back();
}

TEST_F(DosUpperMemory, AllButAStubGoesHighAndAllIsGivenBack) {
  // The image and the played ring high, the store in extended memory.
  EXPECT_GT(value(MemorySteps::kLoaded, "halyard_high"), kDefaultBlocks - kStoreBytes);
  EXPECT_GT(value(MemorySteps::kLoaded, "halyard_low"), 0);
  EXPECT_LE(value(MemorySteps::kLoaded, "halyard_low"), kMostLowWhenHigh);
  expect_store_in_extended_memory();
  expect_all_given_back();
}

// The inspection commands, each run in all of the free memory and then in
// only kCommandMemory of it, after a load with a trace, a slot set and run.
constexpr const char* kCommands[] = {"SLOTS",  "SLOTS /ALL",  "SLOTS /JSON",
                                     "PLAYED", "PLAYED /HEX", "TRACE"};

class DosCommandMemory : public SuiteTest<DosCommandMemory> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    suite_->add({"HALYARD /TRACE"});
    suite_->add({"RAWCALL SET 0 65 05fa1eff"});
    suite_->add({"RAWCALL RUN 0"});
    for (const char* command : kCommands) {
      suite_->add({std::string("HALYARD ") + command});
      suite_->add({in_free_memory(kCommandMemory, command)});
    }
    too_little_ = suite_->add({in_free_memory(kTooLittleMemory, "SLOTS")});
    stop_ = suite_->add({in_free_memory(kCommandMemory, "STOP")});
    after_ = suite_->add({kMemoryProbe});
    run_suite("Command memory suite");
  }

 protected:
  static constexpr size_t kFirstCommand = 3;
  static inline size_t too_little_ = 0;
  static inline size_t stop_ = 0;
  static inline size_t after_ = 0;
};

TEST_F(DosCommandMemory, EachCommandRunsInFortyKibAsInAllOfMemory) {
  ASSERT_EQ(suite_->outcome(0).status, 0) << suite_->outcome(0).output;
  for (size_t i = 0; i < std::size(kCommands); ++i) {
    const Outcome& all = suite_->outcome(kFirstCommand + 2 * i);
    const Outcome& little = suite_->outcome(kFirstCommand + 2 * i + 1);
    EXPECT_EQ(all.status, 0) << kCommands[i] << ": " << all.output;
    EXPECT_FALSE(all.output.empty()) << kCommands[i];
    EXPECT_EQ(little.status, all.status) << kCommands[i] << ": " << little.output;
    EXPECT_EQ(little.output, all.output) << kCommands[i];
  }
}

TEST_F(DosCommandMemory, LessMemoryIsRefusedByDos) {
  // DOS cannot load HALYARD.EXE: the squeeze is real.
  EXPECT_EQ(info_value(suite_->outcome(too_little_).text(), "exec_error"), 8)
      << suite_->outcome(too_little_).output;
}

TEST_F(DosCommandMemory, StopRunsInFortyKib) {
  EXPECT_EQ(suite_->outcome(stop_).status, 0) << suite_->outcome(stop_).output;
  EXPECT_EQ(suite_->outcome(stop_).text(), "Halyard unloaded.\n");
  EXPECT_EQ(info_value(suite_->outcome(after_).text(), "halyard_low"), 0);
}

// Loads that fail for want of memory: the block for the image is refused
// (HALYARD.EXE itself runs in 45 KiB), or the image is read in but finds
// no room to grow HALYARD.EXE's block into the resident's low home, or no
// room for the store. Each leaves no block and no open file behind.
struct FailedLoad {
  int kib;
  const char* message;
};
constexpr FailedLoad kFailedLoads[] = {{45, "Not enough memory to load Halyard.\n"},
                                       {120, "Not enough memory to load Halyard.\n"},
                                       {150, "Not enough memory for the store.\n"}};

class DosLoadInLittleMemory : public SuiteTest<DosLoadInLittleMemory> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    suite_->offer(Offered::kConventional);
    suite_->add({kMemoryProbe});
    suite_->add({kFileTableProbe});
    for (const FailedLoad& load : kFailedLoads) suite_->add({in_free_memory(load.kib, "")});
    memory_after_ = suite_->add({kMemoryProbe});
    files_after_ = suite_->add({kFileTableProbe});
    run_suite("Load in little memory suite");
  }

 protected:
  static constexpr size_t kMemoryBefore = 0, kFilesBefore = 1, kFirstLoad = 2;
  static inline size_t memory_after_ = 0;
  static inline size_t files_after_ = 0;
};

TEST_F(DosLoadInLittleMemory, FailsWithAMessageAndLeavesNothingBehind) {
  for (size_t i = 0; i < std::size(kFailedLoads); ++i) {
    const Outcome& o = suite_->outcome(kFirstLoad + i);
    EXPECT_EQ(o.status, 1) << kFailedLoads[i].kib << " KiB: " << o.output;
    EXPECT_EQ(o.text(), kFailedLoads[i].message) << kFailedLoads[i].kib << " KiB";
  }
  const auto value = [](size_t step, const char* name) {
    return info_value(suite_->outcome(step).text(), name);
  };
  EXPECT_EQ(value(memory_after_, "halyard_low"), 0);
  EXPECT_EQ(value(memory_after_, "largest_free"), value(kMemoryBefore, "largest_free"));
  EXPECT_GT(value(kFilesBefore, "sft_used"), 0);
  EXPECT_EQ(value(files_after_, "sft_used"), value(kFilesBefore, "sft_used"));
}

// The least free memory in which a load with the defaults runs, in KiB.
// Without upper memory it holds the transient grown to hold the resident,
// the image's block, the store and the ring; with it, the resident, the
// store and the ring go high, and only the transient and the image's block
// must fit. One KiB more loads, and STOP, run in little memory too so that
// it lies above the resident, gives it all back; one KiB less is refused
// with the message of what did not fit.
template <typename Fixture, Offered kMemory, int kLeast>
class LeastLoadSuite : public SuiteTest<Fixture> {
 public:
  static void SetUpTestSuite() {
    SuiteTest<Fixture>::new_suite();
    SuiteTest<Fixture>::suite_->offer(kMemory);
    for (const std::string& command :
         {std::string(kMemoryProbe), in_free_memory(kLeast - 1, ""), in_free_memory(kLeast + 1, ""),
          in_free_memory(kCommandMemory, "STOP"), std::string(kMemoryProbe)})
      SuiteTest<Fixture>::suite_->add({command});
    SuiteTest<Fixture>::run_suite(std::string("Least load suite, ") + offered_name(kMemory));
  }

 protected:
  static constexpr size_t kBefore = 0, kBelow = 1, kAbove = 2, kStop = 3, kAfter = 4;
  static const Outcome& outcome(size_t step) { return SuiteTest<Fixture>::suite_->outcome(step); }
  static void expect_loads_only_above(const char* refusal) {
    EXPECT_EQ(outcome(kBelow).status, 1) << outcome(kBelow).output;
    EXPECT_EQ(outcome(kBelow).text(), refusal);
    EXPECT_EQ(outcome(kAbove).status, 0) << outcome(kAbove).output;
    EXPECT_EQ(outcome(kAbove).text(), "Halyard loaded.\n");
    EXPECT_EQ(outcome(kStop).status, 0) << outcome(kStop).output;
    EXPECT_EQ(info_value(outcome(kAfter).text(), "largest_free"),
              info_value(outcome(kBefore).text(), "largest_free"));
  }
};

class DosLeastLoad : public LeastLoadSuite<DosLeastLoad, Offered::kConventional, kLoadMemory> {};
class DosLeastLoadExtended
    : public LeastLoadSuite<DosLeastLoadExtended, Offered::kExtended, kLoadMemoryExtended> {};
class DosLeastLoadUpper
    : public LeastLoadSuite<DosLeastLoadUpper, Offered::kUpper, kLoadMemoryUpper> {};

TEST_F(DosLeastLoad, LoadsInItsFigureAndNotBelow) {
  expect_loads_only_above("Not enough memory for the store.\n");
}

TEST_F(DosLeastLoadExtended, LoadsInItsFigureAndNotBelow) {
  // The store is in extended memory; the played record is what is refused.
  expect_loads_only_above("Not enough memory for the store.\n");
}

TEST_F(DosLeastLoadUpper, LoadsInItsFigureAndNotBelow) {
  expect_loads_only_above("Not enough memory to load Halyard.\n");
}

}  // namespace
}  // namespace dos_test
