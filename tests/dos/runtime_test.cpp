// The DOS runtime and host layer under DOSBox, through PROBE.EXE: the
// command tail, console output and input, exit statuses, files, find-first,
// memory blocks past 64 KiB and the critical-error handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/dos/suite_test.h"

namespace {

using dos_test::Case;
using dos_test::Suite;

// What a case must give: its status and its output, line ends aside.
struct ProbeCase {
  // Shown by SCOPED_TRACE, so a failure inside the shared loop says which row it came from.
  const char* label;
  // The rows fill this by position: command, input, files, directories, then stamps.
  Case run;
  int status;
  std::string output;
};

// Built on the first call and shared by later ones. Row order matters: SetUpTestSuite queues these
// rows before any other case, so a row's position is also its suite index, and EachLineEndIsCrLf
// counts on WordsOfTheCommandTail being first.
const std::vector<ProbeCase>& probe_cases() {
  static const std::vector<ProbeCase> cases = {
      {"WordsOfTheCommandTail", {"PROBE ARGS one  Two\tx"}, 0, "count=3\n[one]\n[Two]\n[x]\n"},
      {"EmptyCommandTail", {"PROBE ARGS"}, 0, "count=0\n"},
      {"TypedLine", {"PROBE LINE", "typed line\r\nrest\r\n"}, 0, "line=[typed line]\n"},
      {"LineWithoutItsEnd", {"PROBE LINE", "last"}, 0, "line=[last]\n"},
      {"LongLineKeepsItsStart",
       {"PROBE LINE", "abcdefghijklmnopqrstuvwxyz\r\n"},
       0,
       "line=[abcdefghijklmnop]\n"},
      {"EndOfInputAtALine", {"PROBE LINE", ""}, 1, "end\n"},
      {"KeysFromRedirectedInput", {"PROBE KEYS", "a\r"}, 1, "key=97\nkey=13\nend\n"},
      {"EndOfInputAtAKey", {"PROBE KEYS", ""}, 1, "end\n"},
      {"ExitStatus0", {"PROBE EXIT 0"}, 0, ""},
      {"ExitStatus1", {"PROBE EXIT 1"}, 1, ""},
      {"ExitStatus7", {"PROBE EXIT 7"}, 7, ""},
      {"ExitStatus200", {"PROBE EXIT 200"}, 200, ""},
      {"ExitStatus255", {"PROBE EXIT 255"}, 255, ""},
      {"FileCreateSeekReadRemove",
       {"PROBE FILE T.DAT"},
       0,
       "written=11\nseek=6\nsize=11\nend=6\nclose error=0 code=0\nagain error=4 code=80\n"
       "read=[world]\nremove error=0 code=0\ngone error=1 code=2\n"},
      {"InfoOfAFile",
       {"PROBE INFO A.TXT", "", {{"A.TXT", "12345"}}},
       0,
       "directory=0\nsize=5\nstamped=1\n"},
      {"InfoOfADirectory", {"PROBE INFO SUB", "", {}, {"SUB"}}, 0, "directory=1\nstamped=1\n"},
      {"InfoOfAFullPath",
       {"PROBE INFO {dir}\\SUB\\B.TXT", "", {{"SUB/B.TXT", "ab"}}},
       0,
       "directory=0\nsize=2\nstamped=1\n"},
      {"InfoOfAPathThroughADirectory",
       {"PROBE INFO SUB\\B.TXT", "", {{"SUB/B.TXT", "ab"}}},
       0,
       "directory=0\nsize=2\nstamped=1\n"},
      {"InfoRefusesWildcards",
       {"PROBE INFO *.TXT", "", {{"A.TXT", "1"}}},
       1,
       "info error=1 code=2\n"},
      {"InfoRefusesQuestionMarks",
       {"PROBE INFO A.TX?", "", {{"A.TXT", "1"}}},
       1,
       "info error=1 code=2\n"},
      {"StampsOfAFileAndADirectory",
       {"PROBE OLDER A.TXT SUB",
        "",
        {{"A.TXT", "1"}},
        {"SUB"},
        {{"A.TXT", 1600000000}, {"SUB", 1600000100}}},
       0,
       "older=1\n"},
      {"StampsTheOtherWay",
       {"PROBE OLDER SUB A.TXT",
        "",
        {{"A.TXT", "1"}},
        {"SUB"},
        {{"A.TXT", 1600000000}, {"SUB", 1600000100}}},
       0,
       "older=0\n"},
      {"InfoOfNothing", {"PROBE INFO NONE.TXT"}, 1, "info error=1 code=18\n"},
      {"BlockTooLarge", {"PROBE TOOBIG"}, 0, "allocate error=8 code=8\n"},
      {"FarAccessPastTheBlockEndsTheProgram", {"PROBE RANGE"}, 255, "reading\n"},
      {"CriticalErrorsAreFailed", {"PROBE CRITICAL"}, 3, ""},
      {"CreateOnAMissingDrive", {"PROBE CREATE Q:\\X.TXT"}, 1, "create error=2 code=3\n"},
  };
  return cases;
}

// One DOSBox session for every case of the file.
class DosRuntime : public dos_test::SuiteTest<DosRuntime> {
 public:
  // Everything has to be queued before run_suite, which runs the session and so makes the outcomes
  // the tests read. Cases outside the table are added after it and keep their indexes in the
  // static members.
  static void SetUpTestSuite() {
    new_suite();
    // Mounted before the cases are added, because the drive letter is part of a command built
    // below.
    read_only_drive_ = suite_->mount_read_only().letter;
    for (const ProbeCase& c : probe_cases()) suite_->add(c.run);
    // DOSBox's read-only drive answers "file not found" to a create.
    create_read_only_ = suite_->add({std::string("PROBE CREATE ") + read_only_drive_ + ":\\X.TXT"});
    block_ = suite_->add({"PROBE BLOCK B.BIN"});
    // The same replacement is run over an existing file and, in the next case, with no earlier
    // file, since both must end with the new text under the name.
    replace_ = suite_->add({"PROBE REPLACE WEEKLY.APT NEW", "", {{"WEEKLY.APT", "old"}}});
    replace_new_ = suite_->add({"PROBE REPLACE WEEKLY.APT NEW"});
    discard_ = suite_->add({"PROBE DISCARD WEEKLY.APT NEW", "", {{"WEEKLY.APT", "old"}}});
    read_only_ = suite_->add({.command = "PROBE REPLACE WEEKLY.APT NEW",
                              .files = {{"WEEKLY.APT", "old"}},
                              .read_only = true});
    run_suite("Runtime suite");
  }

 protected:
  // Reads the bytes as they are, without converting line ends. A file that cannot be opened gives
  // an empty string, so absence has to be tested with exists().
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string file(size_t index, const std::string& name) {
    return read(suite_->dir(index) + "/" + name);
  }
  static bool exists(size_t index, const std::string& name) {
    return std::filesystem::exists(suite_->dir(index) + "/" + name);
  }

  // Static because GoogleTest makes a new fixture object for each test, while these are set once
  // for the whole suite.
  static inline char read_only_drive_;
  static inline size_t create_read_only_, block_, replace_, replace_new_, discard_, read_only_;
};

TEST_F(DosRuntime, EveryCaseGivesItsStatusAndOutput) {
  for (size_t i = 0; i < probe_cases().size(); ++i) {
    const ProbeCase& c = probe_cases()[i];
    SCOPED_TRACE(c.label);
    const dos_test::Outcome& o = suite_->outcome(i);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.text(), c.output);
  }
}

// The comparison covers the whole output, so any extra text printed around the one error line
// would fail it.
TEST_F(DosRuntime, CreateOnAReadOnlyDriveFailsWithoutAPrompt) {
  EXPECT_EQ(suite_->outcome(create_read_only_).status, 1);
  EXPECT_EQ(suite_->outcome(create_read_only_).text(), "create error=1 code=2\n");
}

TEST_F(DosRuntime, EachLineEndIsCrLf) {
  // Index 0 is the first row of the table, already checked through text(); this looks at the raw
  // output, where the carriage returns are still present.
  EXPECT_EQ(suite_->outcome(0).output, "count=3\r\n[one]\r\n[Two]\r\n[x]\r\n");
}

// PROBE's own "same=1" could hide an error made alike in writing and reading, so the file is also
// checked from outside DOS.
TEST_F(DosRuntime, BlockPastSixtyFourKilobytesGoesToAFileAndBack) {
  const dos_test::Outcome& o = suite_->outcome(block_);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.text(), "zeroed=1\nedge=1\nwritten=200000\nread=200000\nsame=1\n");
  const std::string bytes = file(block_, "B.BIN");
  // Ends the test on a wrong size, and the loop below ends it at the first wrong byte instead of
  // reporting up to 200000 failures.
  ASSERT_EQ(bytes.size(), 200000u);
  // Repeats the formula of pattern() in probe.cpp, so the two have to change together.
  for (uint32_t i = 0; i < bytes.size(); ++i)
    ASSERT_EQ(static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(i * 7 + i / 251)) << i;
}

TEST_F(DosRuntime, CommittedReplacementTakesTheName) {
  // Covers the case that began with "old" and the one that began with no file; neither may leave
  // the $$$ file behind.
  for (size_t index : {replace_, replace_new_}) {
    EXPECT_EQ(suite_->outcome(index).text(), "commit error=0 code=0\n");
    EXPECT_EQ(file(index, "WEEKLY.APT"), "NEW");
    EXPECT_FALSE(exists(index, "WEEKLY.$$$"));
  }
}

TEST_F(DosRuntime, DiscardedReplacementLeavesTheEarlierFile) {
  EXPECT_EQ(suite_->outcome(discard_).text(), "discarded\n");
  EXPECT_EQ(file(discard_, "WEEKLY.APT"), "old");
  EXPECT_FALSE(exists(discard_, "WEEKLY.$$$"));
}

// The refusal must come when the replacement is created: status 1 and a "replacement" line, with
// no "commit" line after it.
TEST_F(DosRuntime, ReadOnlyFileIsNotReplaced) {
  EXPECT_EQ(suite_->outcome(read_only_).status, 1);
  EXPECT_EQ(suite_->outcome(read_only_).text(), "replacement error=3 code=5\n");
  EXPECT_EQ(file(read_only_, "WEEKLY.APT"), "old");
  EXPECT_FALSE(exists(read_only_, "WEEKLY.$$$"));
}

// A program that waits for the keyboard, which a headless session never
// gives it, stops the suite at its time-out with the case named.
TEST(DosSuite, HangingCaseFailsTheSuiteAndIsNamed) {
  // Built apart from the fixture's shared session, because this run is meant to fail and would
  // take all the other tests with it.
  Suite suite(4);
  suite.add({"PROBE EXIT 3"});
  // With redirected empty input PROBE KEYS ends at once, as in EndOfInputAtAKey; console_input is
  // what makes it wait.
  suite.add({.command = "PROBE KEYS", .console_input = true});
  suite.add({"PROBE EXIT 4"});
  std::string error;
  EXPECT_FALSE(suite.run(error));
  // The message counts cases from 1, so "case 2" is outcome(1).
  EXPECT_NE(error.find("case 2 (PROBE KEYS) never finished"), std::string::npos) << error;
  // A case that ended before the hang keeps its status, while the hanging one and the one queued
  // after it count as unfinished.
  EXPECT_EQ(suite.outcome(0).status, 3);
  EXPECT_FALSE(suite.outcome(1).finished);
  EXPECT_FALSE(suite.outcome(2).finished);
}

}  // namespace
