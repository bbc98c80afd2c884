// Keys typed by a played macro reach the shell: KEYSTOW.EXE loads a macro
// whose body types a command line and then EXIT, KEYPLAY.EXE plays it as
// the last command of a batch file, and once the batch has ended the
// shell runs the command (its output file appears) and leaves, which ends
// DOSBox.
#include <gtest/gtest.h>

#include <string>

#include "tests/dos/dosbox_suite.h"
#include "tests/dos/playback_cases.h"
#include "tests/support/e2e.h"

namespace {

TEST(DosPlayback, AMacroPlayedLastInABatchTypesIntoTheShell) {
  e2e::TempDir drive;
  drive.write("MAIN.ksm", dos_test::typing_macros("EXIT"));
  drive.write("PLAY.BAT", std::string("@ECHO OFF\r\n") + dos_test::kPlayingBatch);
  const e2e::RunResult r = dos_test::start_batch(drive.path(), "PLAY.BAT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(drive.read("OUT.TXT"), dos_test::kTypedOutput);
}

}  // namespace
