// ISOLDER.EXE under DOSBox on names that find nothing or should not be
// there: drives and directories that do not exist, names longer than DOS
// keeps, wildcards in a directory's part, a command tail of the most DOS
// takes. Each also goes through the POSIX isolder on the same files: the
// DOS program must end with the same status and print nothing, as there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/dos/suite_test.h"
#include "tests/isolder/e2e_cases.h"
#include "tests/support/e2e.h"

namespace {

struct Input {
  std::string name;
  std::vector<std::string> args;
  e2e::RunResult posix;  // what the POSIX isolder did
  size_t index = 0;      // its case in the DOS suite
};

// The POSIX run's copies of the files every case has, with their times.
void make_files(const e2e::TempDir& dir) {
  for (const isolder_e2e::File& f : isolder_e2e::kOldAndNew) {
    const std::string name(f.name);
    dir.write(name, "text\r\n");
    const struct timespec times[2] = {{f.stamp, 0}, {f.stamp, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0), 0) << name;
  }
}

// The DOS case's copies.
void add_files(dos_test::Case& c) {
  for (const isolder_e2e::File& f : isolder_e2e::kOldAndNew) {
    c.files[std::string(f.name)] = "text\r\n";
    c.stamps[std::string(f.name)] = f.stamp;
  }
}

std::vector<Input> inputs() {
  const std::string long_name(100, 'L');
  // DOS takes at most 126 characters after the program's name: the two
  // names with their blanks, then "x x ... x" up to that.
  std::string filler = "x";
  while (filler.size() < 126 - std::string(" old.txt new.txt ").size()) filler += " x";
  std::vector<Input> list = {
      {"a drive that is not there", {"Q:\\OLD.TXT", "new.txt"}},
      {"the second on a drive that is not there", {"old.txt", "Q:\\NEW.TXT"}},
      {"a directory that is not there", {"NODIR\\old.txt", "new.txt"}},
      {"the second in a directory that is not there", {"old.txt", "NODIR\\new.txt"}},
      {"a name of 100 characters", {long_name, "new.txt"}},
      {"the second a name of 100 characters", {"old.txt", long_name}},
      {"a long name that is no file", {"MISSINGFILENAME.TEXT", "new.txt"}},
      {"a wildcard in a directory's part", {"O*\\old.txt", "new.txt"}},
      {"only a wildcard", {"*", "new.txt"}},
      {"the second only a question mark", {"old.txt", "?"}},
      {"a command tail of 126 characters", {"old.txt", "new.txt"}},
  };
  list.back().args.push_back(filler);
  return list;
}

class IsolderBadInputDos : public dos_test::SuiteTest<IsolderBadInputDos> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    inputs_ = inputs();
    for (Input& input : inputs_) {
      e2e::TempDir dir;
      make_files(dir);
      std::vector<std::string> argv = {e2e::bin("isolder")};
      argv.insert(argv.end(), input.args.begin(), input.args.end());
      e2e::RunOptions options;
      options.cwd = dir.path();
      input.posix = e2e::run(argv, options);
      dos_test::Case c;
      c.command = "ISOLDER";
      for (const std::string& arg : input.args) c.command += " " + arg;
      add_files(c);
      input.index = suite_->add(c);
    }
    run_suite("ISOLDER bad input");
  }

 protected:
  static inline std::vector<Input> inputs_;
};

TEST_F(IsolderBadInputDos, EndsAsThePosixBuildDoes) {
  for (const Input& input : inputs_) {
    SCOPED_TRACE(input.name);
    ASSERT_EQ(input.posix.out + input.posix.err, "");
    const dos_test::Outcome& o = suite_->outcome(input.index);
    EXPECT_EQ(o.status, input.posix.status);
    EXPECT_EQ(o.output, "");
  }
}

}  // namespace
