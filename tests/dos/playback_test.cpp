// Keys typed by a played macro reach the shell: KEYSTOW.EXE loads a macro
// whose body types a command line and then EXIT, KEYPLAY.EXE plays it as
// the last command of a batch file, and once the batch has ended the
// shell runs the command (its output file appears) and leaves, which ends
// DOSBox.
#include <gtest/gtest.h>

#include <filesystem>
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
  const std::string dosbox =
      std::filesystem::exists("/usr/bin/dosbox") ? "/usr/bin/dosbox" : "/usr/games/dosbox";
  ASSERT_TRUE(std::filesystem::exists(dosbox)) << dos_test::kInstallDosbox;
  e2e::TempDir root;
  const std::string drive = root.path() + "/C";
  std::filesystem::create_directories(drive);
  std::filesystem::create_directories(root.path() + "/HOME");
  for (const char* exe : {"HALYARD.EXE", "KEYSTOW.EXE", "KEYPLAY.EXE"})
    std::filesystem::copy_file(dos_test::dos_bin_dir() + "/" + exe, drive + "/" + exe);
  root.write("C/MAIN.ksm", kMacros);
  root.write("C/PLAY.BAT", kBatch);
  // The batch is started, not called: when it ends, the shell reads the
  // keyboard, and nothing of the start-up lines is left to run.
  root.write("dosbox.conf",
             "[sdl]\noutput=surface\n[dosbox]\nmemsize=16\n[cpu]\ncycles=max\n[mixer]\n"
             "nosound=true\n[autoexec]\nMOUNT C \"" +
                 drive + "\"\nC:\nPLAY.BAT\n");
  e2e::RunOptions options;
  options.env = {
      {"HOME", root.path() + "/HOME"}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  options.timeout_ms = 40000;
  const e2e::RunResult r = e2e::run({"/usr/bin/timeout", "-k", "2", "30", dosbox, "-conf",
                                     root.file("dosbox.conf"), "-noconsole"},
                                    options);
  // 124 would be the time-out: the shell never left.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(root.read("C/OUT.TXT"), "typed by a macro\r\n");
}

}  // namespace
