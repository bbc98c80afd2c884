// ISOLDER in-process, in a private current directory.
#include "isolder/isolder.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/posix/fake_host.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;
using host::posix::Op;

// The tests use relative names, which resolve in the working directory that the fixture holds for
// as long as the test runs.
class Isolder : public ::testing::Test {
 protected:
  // A file (or directory) last written at seconds + nanoseconds.
  static void stamp(const std::string& name, time_t seconds, long nanoseconds = 0) {
    // Creates a file only if nothing has the name, so directories can be stamped too. The
    // temporary stream is closed at the end of the statement, before the time is set, so a late
    // write cannot move it.
    if (!fs::exists(name)) std::ofstream(name) << "contents";
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0) << name;
  }

  // The pointers borrow from args, which outlives the call. The list holds only the file names,
  // with no program name in front.
  static int run_on(host::FakeHost& fake, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return isolder::run(fake, host::Args(argv));
  }

  // Checks silence on every run and leaves the number of status reads in stats_. Each run has a
  // new FakeHost, so the count covers that run alone.
  int run(const std::vector<std::string>& args) {
    host::FakeHost fake;
    int status = run_on(fake, args);
    EXPECT_EQ(fake.output(), "");
    EXPECT_EQ(fake.calls(Op::kConsoleWrite), 0);
    EXPECT_EQ(fake.calls(Op::kOpen), 0);  // only the status is read
    stats_ = fake.calls(Op::kStat);
    return status;
  }

  e2e::WorkingDirectory work_;
  const fs::path dir_ = work_.path();
  int stats_ = 0;
};

// Lies in the past, which the test that compares files with the just-written current directory
// relies on.
constexpr time_t kT = 1700000000;

TEST_F(Isolder, OlderIs1NewerIs0) {
  stamp("old", kT);
  stamp("new", kT + 10);
  EXPECT_EQ(run({"old", "new"}), 1);
  EXPECT_EQ(run({"new", "old"}), 0);
}

TEST_F(Isolder, OneSecondApartCounts) {
  // Only a nanosecond lies between the two, but it crosses into the next second. The following
  // test has 0.8 seconds within one second and expects no difference, so whole seconds decide.
  stamp("a", kT, 999999999);
  stamp("b", kT + 1, 0);
  EXPECT_EQ(run({"a", "b"}), 1);
  EXPECT_EQ(run({"b", "a"}), 0);
}

TEST_F(Isolder, TheSameSecondIsNotOlder) {
  stamp("a", kT, 100000000);
  stamp("b", kT, 900000000);
  EXPECT_EQ(run({"a", "b"}), 0);
  EXPECT_EQ(run({"b", "a"}), 0);
}

TEST_F(Isolder, TheSameNameTwice) {
  stamp("a", kT);
  EXPECT_EQ(run({"a", "a"}), 0);
}

TEST_F(Isolder, SecondMissingIs0AndTheFirstIsNotLookedAt) {
  stamp("a", kT);
  EXPECT_EQ(run({"a", "missing"}), 0);
  // The one read is of the second name; its failure ends the run before the first is tried.
  EXPECT_EQ(stats_, 1);
  EXPECT_EQ(run({"missing-too", "missing"}), 0);
  EXPECT_EQ(stats_, 1);
}

TEST_F(Isolder, FirstMissingIs0) {
  stamp("b", kT);
  EXPECT_EQ(run({"missing", "b"}), 0);
  // The second name exists, so the run goes on to the first and fails there, after two reads.
  EXPECT_EQ(stats_, 2);
}

TEST_F(Isolder, WildcardsAreRefusedNeverExpanded) {
  stamp("a1", kT);
  stamp("b1", kT + 100);
  // Files whose names really hold the wildcard characters.
  stamp("a*", kT);
  // With files of exactly these names present, a status of 0 comes from the refusal and not from a
  // missing file.
  stamp("b?", kT + 100);
  for (const char* first : {"a*", "a?", "*", "?", "a1*"}) {
    EXPECT_EQ(run({first, "b1"}), 0) << first;
    EXPECT_EQ(stats_, 1);  // the second was read, the first refused
  }
  // A wildcard in the second name is refused before any status is read, whereas one in the first
  // is found only after the second has been read.
  for (const char* second : {"b?", "b*", "*", "b1?"}) {
    EXPECT_EQ(run({"a1", second}), 0) << second;
    EXPECT_EQ(stats_, 0);
  }
  EXPECT_EQ(run({"a1", "b1"}), 1);
  // Wildcards in a directory part count too.
  fs::create_directory("d");
  // Older than b1, so an expanded "?/x" would give 1; the plain name below does.
  stamp("d/x", kT - 100);
  EXPECT_EQ(run({"?/x", "b1"}), 0);
  EXPECT_EQ(run({"d/x", "b1"}), 1);
}

TEST_F(Isolder, FewerThanTwoNames) {
  stamp("a", kT);
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(stats_, 0);
  EXPECT_EQ(run({"a"}), 0);
  EXPECT_EQ(stats_, 0);
}

TEST_F(Isolder, NamesAfterTheSecondAreIgnored) {
  stamp("old", kT);
  stamp("new", kT + 10);
  EXPECT_EQ(run({"old", "new", "missing"}), 1);
  EXPECT_EQ(run({"old", "new", "*"}), 1);
  EXPECT_EQ(run({"new", "old", "x", "y"}), 0);
  // Four names were given, but only two were read.
  EXPECT_EQ(stats_, 2);
}

TEST_F(Isolder, ADirectoryHasAStatusLikeAFile) {
  fs::create_directory("dir");
  stamp("dir", kT);
  stamp("file", kT + 5);
  EXPECT_EQ(run({"dir", "file"}), 1);
  EXPECT_EQ(run({"file", "dir"}), 0);
  // The current directory, written just now, is newer than both.
  EXPECT_EQ(run({"file", "."}), 1);
  EXPECT_EQ(run({".", "dir"}), 0);
}

TEST_F(Isolder, HiddenAndUnreadableFilesHaveAStatus) {
  stamp(".hidden", kT);
  stamp("locked", kT + 5);
  // Reading a file's status needs no permission on the file itself, only access to its directory.
  ASSERT_EQ(::chmod("locked", 0), 0);
  EXPECT_EQ(run({".hidden", "locked"}), 1);
}

TEST_F(Isolder, AFailedStatusReadIs0) {
  stamp("old", kT);
  stamp("new", kT + 10);
  for (int nth : {1, 2}) {
    host::FakeHost fake;
    // The second name is read first, so nth 1 fails that read and nth 2 the read of the first
    // name. Both files exist and would otherwise give 1.
    fake.fail(Op::kStat, nth, EIO);
    EXPECT_EQ(run_on(fake, {"old", "new"}), 0);
    EXPECT_EQ(fake.calls(Op::kStat), nth);
    EXPECT_EQ(fake.output(), "");
  }
}

TEST_F(Isolder, AnEmptyNameHasNoStatus) {
  stamp("old", kT);
  stamp("new", kT + 10);
  EXPECT_EQ(run({"", "new"}), 0);
  EXPECT_EQ(run({"old", ""}), 0);
}

TEST_F(Isolder, TimeStampsBeforeTheEpoch) {
  // Nanoseconds count forward even before 1970, so a is at -99.5 seconds and c at -99.1, both
  // within second -100. Rounding towards zero would put a in second -99 along with b, and the
  // first check would fail.
  stamp("a", -100, 500000000);
  stamp("b", -99, 0);
  stamp("c", -100, 900000000);
  EXPECT_EQ(run({"a", "b"}), 1);
  EXPECT_EQ(run({"a", "c"}), 0);
}

}  // namespace
