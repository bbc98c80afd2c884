// "/?" as the only argument under DOSBox: each of the six DOS programs
// prints its usage (its command line, what it does, its exit statuses) on
// an 80-column screen and ends with status 0, with no resident loaded and
// nothing written; beside another word "/?" is no request for help.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dos/suite_test.h"

namespace {

constexpr const char* kPrograms[] = {"HALYARD", "KEYSTOW", "KEYPLAY",
                                     "PBKCONV", "APTCONV", "ISOLDER"};

// "/?" beside another word: the program's own reading of its command line.
struct NotHelp {
  const char* command;
  int status;
};
constexpr NotHelp kNotHelp[] = {
    {"KEYPLAY /? X", 2},     // two arguments: usage error
    {"HALYARD /? STOP", 2},  // not a load option
    {"ISOLDER /? X", 0},     // a wildcard name: not older
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class HelpDos : public dos_test::SuiteTest<HelpDos> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    for (const char* program : kPrograms)
      help_.push_back(suite_->add({std::string(program) + " /?"}));
    for (const NotHelp& c : kNotHelp) not_help_.push_back(suite_->add({c.command}));
    run_suite("/? suite");
  }

 protected:
  static inline std::vector<size_t> help_;
  static inline std::vector<size_t> not_help_;
};

TEST_F(HelpDos, EveryProgramPrintsItsUsageAndEndsWithZero) {
  for (size_t i = 0; i < help_.size(); ++i) {
    const std::string program = kPrograms[i];
    SCOPED_TRACE(program);
    const dos_test::Outcome& o = suite_->outcome(help_[i]);
    EXPECT_EQ(o.status, 0);
    const std::vector<std::string> lines = lines_of(o.text());
    ASSERT_GE(lines.size(), 3u) << o.output;
    EXPECT_EQ(lines[0].rfind("Usage: " + program, 0), 0u) << o.output;
    EXPECT_NE(o.text().find("\nExit status: "), std::string::npos) << o.output;
    for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_TRUE(std::filesystem::is_empty(suite_->dir(help_[i])));
  }
}

TEST_F(HelpDos, BesideAnotherWordItIsNoRequestForHelp) {
  for (size_t i = 0; i < not_help_.size(); ++i) {
    SCOPED_TRACE(kNotHelp[i].command);
    const dos_test::Outcome& o = suite_->outcome(not_help_[i]);
    EXPECT_EQ(o.status, kNotHelp[i].status);
    EXPECT_EQ(o.text().find("Exit status:"), std::string::npos) << o.output;
  }
}

}  // namespace
