// Keys typed by a played macro reach the shell: KEYSTOW.EXE loads a macro
// whose body types a command line and then EXIT, KEYPLAY.EXE plays it as
// the last command of a batch file, and once the batch has ended the
// shell runs the command (its output file appears) and leaves, which ends
// DOSBox.
#include <gtest/gtest.h>

#include <string>

#include "tests/dos/dosbox_suite.h"
#include "tests/support/e2e.h"

namespace {

constexpr char kMacros[] =
    "!{AltR} <xRun and leave>\r\n"
    "ECHO typed by a macro>C:\\OUT.TXT{Return}\r\n"
    "EXIT{Return}\r\n"
    "*\r\n";

constexpr char kBatch[] =
    "@ECHO OFF\r\n"
    "HALYARD\r\n"
    "KEYSTOW\r\n"
    "KEYPLAY \"Run and leave\"\r\n";

TEST(DosPlayback, AMacroPlayedLastInABatchTypesIntoTheShell) {
  e2e::TempDir drive;
  drive.write("MAIN.ksm", kMacros);
  drive.write("PLAY.BAT", kBatch);
  const e2e::RunResult r = dos_test::start_batch(drive.path(), "PLAY.BAT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(drive.read("OUT.TXT"), "typed by a macro\r\n");
}

}  // namespace
