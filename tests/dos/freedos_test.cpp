// The DOS programs on a real DOS kernel: FreeDOS booted under QEMU, with
// the floppy's own FILES=20. One boot runs every case: a hundred loads and
// unloads of HALYARD with redirected output, the memory HALYARD keeps, its
// commands in 40 KiB of free memory, a 300 KB WEEKLY.DAT converted while
// it is loaded, a create on a write-protected floppy, and last a macro that
// types into FreeCOM, whose typed command ends the session.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "tests/aptconv/e2e_cases.h"
#include "tests/aptconv/weekly_bytes.h"
#include "tests/dos/freedos_session.h"
#include "tests/dos/playback_cases.h"
#include "tests/dos/resident_cycle.h"
#include "tests/dos/resident_memory.h"

namespace dos_test {
namespace {

constexpr int kFreedosFiles = 20;
constexpr char kFloppyRoot[] = "C:\\";

class Freedos : public testing::Test {
 public:
  static void SetUpTestSuite() {
    session_ = new FreedosSession();
    FreedosSession& s = *session_;
    files_before_ = s.add(kFileTableProbe);
    for (int i = 0; i < kResidentCycles; ++i)
      for (const std::string& command : resident_cycle()) s.add(command);
    files_after_ = s.add(kFileTableProbe);
    memory_ = s.add(memory_commands().front());
    for (size_t i = 1; i < memory_commands().size(); ++i) s.add(memory_commands()[i]);
    little_memory_ = s.add("HALYARD");
    s.add(in_free_memory(kCommandMemory, "SLOTS /JSON", kFloppyRoot));
    s.add(in_free_memory(kCommandMemory, "STOP", kFloppyRoot));
    s.put("BIG\\WEEKLY.DAT", aptconv_e2e::beyond_one_segment());
    s.add("HALYARD");
    converted_ = s.add("APTCONV C:\\BIG\\WEEKLY.DAT");
    s.add("HALYARD STOP");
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
  static inline size_t files_before_, files_after_, memory_, little_memory_, converted_,
      protected_create_;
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

// The floppy loads no memory manager: no upper memory, all of HALYARD low.
TEST_F(Freedos, AllInConventionalMemoryAndAllGivenBack) {
  const size_t loaded = memory_ + MemorySteps::kLoaded, before = memory_ + MemorySteps::kBefore,
               after = memory_ + MemorySteps::kAfter;
  ASSERT_EQ(session_->outcome(memory_ + MemorySteps::kLoad).status, 0);
  ASSERT_EQ(session_->outcome(memory_ + MemorySteps::kStop).status, 0);
  std::cout << "free before HALYARD: " << value(before, "largest_free")
            << ", HALYARD below 640 KiB: " << value(loaded, "halyard_low")
            << ", above: " << value(loaded, "halyard_high")
            << ", free while loaded: " << value(loaded, "largest_free") << "\n";
  EXPECT_GT(value(loaded, "halyard_low"), kDefaultBlocks);
  EXPECT_EQ(value(loaded, "halyard_high"), 0);
  // All of it at the bottom of the free memory, with no hole above it.
  EXPECT_EQ(value(loaded, "largest_free"),
            value(before, "largest_free") - value(loaded, "halyard_low"));
  EXPECT_EQ(value(after, "halyard_low"), 0);
  EXPECT_EQ(value(after, "largest_free"), value(before, "largest_free"));
}

// With FreeCOM's environment as well: SLOTS /JSON and STOP fit.
TEST_F(Freedos, CommandsRunInFortyKib) {
  ASSERT_EQ(session_->outcome(little_memory_).status, 0);
  const FreedosOutcome& json = session_->outcome(little_memory_ + 1);
  EXPECT_EQ(json.status, 0) << json.output;
  EXPECT_EQ(json.output.rfind("{", 0), 0u) << json.output;
  const FreedosOutcome& stop = session_->outcome(little_memory_ + 2);
  EXPECT_EQ(stop.status, 0) << stop.output;
  EXPECT_EQ(stop.output, "Halyard unloaded.\n");
}

// APTCONV holds the whole file and its conversion in memory: with HALYARD
// loaded beside FreeDOS's kernel and shell, there is room for 300 KB.
TEST_F(Freedos, AConversionOf300KbRunsBesideTheResident) {
  const FreedosOutcome& o = session_->outcome(converted_);
  ASSERT_EQ(o.status, 0) << o.output;
  EXPECT_EQ(o.output, aptconv_e2e::kDone);
  EXPECT_EQ(session_->read("WEEKLY.APT"),
            aptconv_test::expected_apt(aptconv_e2e::beyond_one_segment()));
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
