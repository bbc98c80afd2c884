// ISOLDER end to end: the built program's exit status, and silence, on the
// cases that the DOS harness runs too.
#include "tests/support/e2e.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/isolder/e2e_cases.h"

namespace {

namespace fs = std::filesystem;

// Sets the access and write times alike. A failed assertion leaves only this helper, not the
// calling test, though the test is still marked as failed.
void stamp(const std::string& path, int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Filters before the tests are instantiated, so cases for DOS alone do not appear here at all, not
// even as skipped.
std::vector<isolder_e2e::Case> posix_cases() {
  std::vector<isolder_e2e::Case> cases;
  for (const isolder_e2e::Case& c : isolder_e2e::kCases)
    if (holds_on(c.platform, isolder_e2e::Platform::kPosix)) cases.push_back(c);
  return cases;
}

class IsolderE2ECase : public ::testing::TestWithParam<isolder_e2e::Case> {};

TEST_P(IsolderE2ECase, AnswersInTheExitStatusOnly) {
  const isolder_e2e::Case& c = GetParam();
  e2e::TempDir dir;
  for (const isolder_e2e::File& file : c.files) {
    // An empty name marks an unused place in the fixed-size array.
    if (file.name.empty()) continue;
    const std::string path = dir.file(std::string(file.name));
    // A name such as "other/later" needs its parent made first; an existing parent is no error.
    fs::create_directories(fs::path(path).parent_path());
    switch (file.kind) {
      case isolder_e2e::Kind::kFile:
        dir.write(std::string(file.name), "x");
        break;
      case isolder_e2e::Kind::kDirectory:
        fs::create_directory(path);
        break;
      case isolder_e2e::Kind::kSource:
        fs::copy_file(e2e::source_path(std::string(file.source)), path);
        break;
    }
    // Comes after the file is made, because writing would move its time. A directory keeps its
    // stamp only while nothing is created in it afterwards.
    stamp(path, file.stamp);
  }
  std::vector<std::string> argv = {e2e::bin("isolder")};
  // Takes only the first argc names; the unused places in the array would otherwise reach the
  // program as empty arguments.
  argv.insert(argv.end(), c.args.begin(), c.args.begin() + c.argc);
  e2e::RunOptions options;
  options.cwd = dir.path();
  e2e::RunResult r = e2e::run(argv, options);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, IsolderE2ECase, ::testing::ValuesIn(posix_cases()),
                         [](const auto& info) { return e2e::test_name(info.param.name); });

// Stands outside the table because the absolute name is known only once the temporary directory
// exists. The two directories are separate: "sub" is found through the current directory, the file
// through its full path.
TEST(IsolderE2E, ADirectoryAgainstAFileByAnAbsoluteName) {
  e2e::TempDir dir, other;
  fs::create_directory(dir.file("sub"));
  stamp(dir.file("sub"), 1500000000);
  other.write("later", "x");
  stamp(other.file("later"), 1600000000);
  e2e::RunOptions options;
  options.cwd = dir.path();
  EXPECT_EQ(e2e::run({e2e::bin("isolder"), "sub", other.file("later")}, options).status, 1);
  EXPECT_EQ(e2e::run({e2e::bin("isolder"), other.file("later"), "sub"}, options).status, 0);
}

}  // namespace
