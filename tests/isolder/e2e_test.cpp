// ISOLDER end to end: the built program's exit status, and silence.
#include "tests/support/e2e.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

void stamp(const e2e::TempDir& dir, const std::string& name, time_t seconds) {
  if (!dir.exists(name)) dir.write(name, "x");
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0), 0);
}

int isolder(const e2e::TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {e2e::bin("isolder")};
  argv.insert(argv.end(), args.begin(), args.end());
  e2e::RunOptions options;
  options.cwd = dir.path();
  e2e::RunResult r = e2e::run(argv, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  return r.status;
}

TEST(IsolderE2E, AnswersInTheExitStatusOnly) {
  e2e::TempDir dir;
  stamp(dir, "old.txt", 1600000000);
  stamp(dir, "new.txt", 1600000060);
  EXPECT_EQ(isolder(dir, {"old.txt", "new.txt"}), 1);
  EXPECT_EQ(isolder(dir, {"new.txt", "old.txt"}), 0);
  EXPECT_EQ(isolder(dir, {"old.txt", "old.txt"}), 0);
  EXPECT_EQ(isolder(dir, {"old.txt", "new.txt", "ignored"}), 1);
}

TEST(IsolderE2E, MissingNamesWildcardsAndTooFewNames) {
  e2e::TempDir dir;
  stamp(dir, "old.txt", 1600000000);
  stamp(dir, "new.txt", 1600000060);
  EXPECT_EQ(isolder(dir, {"old.txt", "missing"}), 0);
  EXPECT_EQ(isolder(dir, {"missing", "new.txt"}), 0);
  EXPECT_EQ(isolder(dir, {"old.*", "new.txt"}), 0);
  EXPECT_EQ(isolder(dir, {"old.txt", "new.tx?"}), 0);
  EXPECT_EQ(isolder(dir, {"old.txt"}), 0);
  EXPECT_EQ(isolder(dir, {}), 0);
}

TEST(IsolderE2E, PathsAndDirectories) {
  e2e::TempDir dir, other;
  std::filesystem::create_directory(dir.file("sub"));
  stamp(dir, "sub", 1500000000);
  stamp(other, "later", 1600000000);
  EXPECT_EQ(isolder(dir, {"sub", other.file("later")}), 1);
  EXPECT_EQ(isolder(dir, {other.file("later"), "sub"}), 0);
}

TEST(IsolderE2E, TheExampleFiles) {
  e2e::TempDir dir;
  // The examples carry no reliable time stamps of their own: copies are
  // stamped here.
  std::filesystem::copy_file(e2e::source_path("examples/isolder-old.txt"), dir.file("old.txt"));
  std::filesystem::copy_file(e2e::source_path("examples/isolder-new.txt"), dir.file("new.txt"));
  stamp(dir, "old.txt", 1600000000);
  stamp(dir, "new.txt", 1600000001);
  EXPECT_EQ(isolder(dir, {"old.txt", "new.txt"}), 1);
  EXPECT_EQ(isolder(dir, {"new.txt", "old.txt"}), 0);
}

}  // namespace
