// --help and --version of every built program, and the command lines that
// only look like them, which each program reads as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace {

// Each name serves as the program to run, as part of the expected output and as the test's name,
// so it must be made of letters, digits or underscores.
const char* const kPrograms[] = {"keystow", "keyplay", "pbkconv", "aptconv",
                                 "isolder", "halyard", "pbkdump", "aptdump"};

class InfoOptions : public ::testing::TestWithParam<const char*> {};

TEST_P(InfoOptions, HelpPrintsTheUsageToStandardOutput) {
  const std::string name = GetParam();
  e2e::WorkingDirectory work;
  // HALYARD_DIR names a path that the test does not create inside its fresh directory, so the help
  // has to come out with nothing there.
  const e2e::RunResult r =
      e2e::run({e2e::bin(name), "--help"}, {.env = {{"HALYARD_DIR", work.path() + "/none"}}});
  EXPECT_EQ(r.status, 0);
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // output begins with the usage line.
  EXPECT_EQ(r.out.rfind("Usage: " + name + " ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Exit status: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Manual page: " + name + "(1).\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST_P(InfoOptions, VersionPrintsTheNameAndTheProjectVersion) {
  const std::string name = GetParam();
  e2e::WorkingDirectory work;
  const e2e::RunResult r =
      e2e::run({e2e::bin(name), "--version"}, {.env = {{"HALYARD_DIR", work.path() + "/none"}}});
  EXPECT_EQ(r.status, 0);
  // The version macro is a string literal, which the compiler joins with the blank before it and
  // the line feed after it.
  EXPECT_EQ(r.out, name + " " HALYARD_VERSION "\n");
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, InfoOptions, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param); });

// Anything but the one word alone is the program's own argument.
struct OwnArguments {
  // Becomes the test's name, so it has no blanks or punctuation.
  const char* name;
  std::vector<std::string> argv;
  int status;
  std::string out;
};

class NotInfoOptions : public ::testing::TestWithParam<OwnArguments> {};

TEST_P(NotInfoOptions, AreReadAsBefore) {
  // The program runs with a resident of its own and in an empty directory, so a file name such as
  // --version2 finds nothing there.
  e2e::PrivateResident resident;
  e2e::TempDir work;
  std::vector<std::string> argv = GetParam().argv;
  // The table gives the bare program name; the copy of argv gets the path of the built program in
  // its place.
  argv[0] = e2e::bin(argv[0]);
  const e2e::RunResult r = resident.run(argv, {.cwd = work.path()});
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.out, GetParam().out);
}

// The rows come close to an information option in two ways: a word with something added, such as
// --helpx, and the exact word followed by another argument. The isolder row names two files that
// do not exist, which gives status 0 and no output.
const OwnArguments kOwn[] = {
    {"KeyplayLooksForAMacroCalledHelpx", {"keyplay", "--helpx"}, 3, "Couldn't find --helpx.\n"},
    {"KeyplayTwoArgumentsIsUsage",
     {"keyplay", "--help", "x"},
     2,
     "Usage: KEYPLAY \"description\".\n"},
    {"KeystowLooksForAFileCalledVersion", {"keystow", "--version2"}, 3, "Macro file not found.\n"},
    {"KeystowHelpWithAnotherArgumentIsUsage",
     {"keystow", "--help", "x"},
     2,
     "Usage: KEYSTOW [macrofilename]\n"},
    {"IsolderHelpWithAnotherArgumentComparesFiles", {"isolder", "--help", "--version"}, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, NotInfoOptions, ::testing::ValuesIn(kOwn),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
