// The DOS programs on a real DOS kernel: FreeDOS booted under QEMU, with
// the floppy's own FILES=20. One boot runs every case: a hundred loads and
// unloads of HALYARD with redirected output, the memory HALYARD keeps, a
// create on a write-protected floppy, and last a macro that types into
// FreeCOM, whose typed command ends the session.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "tests/dos/freedos_session.h"
#include "tests/dos/playback_cases.h"
#include "tests/dos/resident_cycle.h"

namespace dos_test {
namespace {

constexpr int kFreedosFiles = 20;

class Freedos : public testing::Test {
 public:
  static void SetUpTestSuite() {
    session_ = new FreedosSession();
    FreedosSession& s = *session_;
    files_before_ = s.add(kFileTableProbe);
    for (int i = 0; i < kResidentCycles; ++i)
      for (const std::string& command : resident_cycle()) s.add(command);
    files_after_ = s.add(kFileTableProbe);
    memory_before_ = s.add("DOSINFO MEMORY");
    load_ = s.add("HALYARD");
    memory_loaded_ = s.add("DOSINFO MEMORY");
    stop_ = s.add("HALYARD STOP");
    memory_after_ = s.add("DOSINFO MEMORY");
    s.add_protected_floppy();
    protected_create_ = s.add("PROBE CREATE B:\\X.TXT");
    s.put("MAIN.KSM", typing_macros("DOSINFO QUIT 0"));
    std::istringstream lines(kPlayingBatch);
    for (std::string line; std::getline(lines, line);) s.add_line(line.substr(0, line.size() - 1));
    s.leave_to_shell();
    ran_ = s.run(error_);
    std::cout << "FreeDOS session: " << s.elapsed_ms() << " ms\n";
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

 protected:
  void SetUp() override { ASSERT_TRUE(ran_) << error_; }
  static long value(size_t index, const char* name) {
    return info_value(session_->outcome(index).output, name);
  }

  static inline FreedosSession* session_ = nullptr;
  static inline bool ran_ = false;
  static inline std::string error_;
  static inline size_t files_before_, files_after_, memory_before_, load_, memory_loaded_, stop_,
      memory_after_, protected_create_;
};

TEST_F(Freedos, TheFileTableIsTheFloppysOwn) {
  EXPECT_EQ(value(files_before_, "sft_total"), kFreedosFiles)
      << session_->outcome(files_before_).output;
}

TEST_F(Freedos, EveryLoadAndStopSucceeds) {
  for (size_t i = files_before_ + 1; i < files_after_; ++i)
    ASSERT_EQ(session_->outcome(i).status, 0)
        << "command " << i << ": " << session_->outcome(i).output;
}

TEST_F(Freedos, TheFileTableIsAsItWasAfterTheCycles) {
  EXPECT_EQ(value(files_after_, "sft_used"), value(files_before_, "sft_used"));
  EXPECT_EQ(value(files_after_, "openable"), value(files_before_, "openable"));
  EXPECT_GT(value(files_after_, "openable"), 0);
}

TEST_F(Freedos, StopGivesBackAllTheMemory) {
  ASSERT_EQ(session_->outcome(load_).status, 0) << session_->outcome(load_).output;
  ASSERT_EQ(session_->outcome(stop_).status, 0) << session_->outcome(stop_).output;
  std::cout << "free before HALYARD: " << value(memory_before_, "largest_free")
            << ", HALYARD below 640 KiB: " << value(memory_loaded_, "halyard_low")
            << ", above: " << value(memory_loaded_, "halyard_high")
            << ", free while loaded: " << value(memory_loaded_, "largest_free") << "\n";
  EXPECT_GT(value(memory_loaded_, "halyard_low"), 0);
  EXPECT_EQ(value(memory_after_, "halyard_low"), 0);
  EXPECT_EQ(value(memory_after_, "largest_free"), value(memory_before_, "largest_free"));
}

// The handler answers DOS "fail": the program gets an error, no prompt;
// FreeDOS reports the failed write as access denied (5).
TEST_F(Freedos, CreateOnAWriteProtectedFloppyFailsWithoutAPrompt) {
  const FreedosOutcome& o = session_->outcome(protected_create_);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.output, "create error=3 code=5\n");
}

TEST_F(Freedos, AMacroPlayedLastInABatchTypesIntoFreeCom) {
  EXPECT_EQ(session_->read("OUT.TXT"), kTypedOutput);
}

}  // namespace
}  // namespace dos_test
