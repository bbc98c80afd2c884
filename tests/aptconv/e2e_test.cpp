// APTCONV end to end: the built program in a directory of its own, on the
// cases that the DOS harness runs too, and a few of this host's own.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/aptconv/e2e_cases.h"
#include "tests/aptconv/weekly_bytes.h"

namespace {

namespace fs = std::filesystem;
using aptconv_test::Bytes;
using aptconv_test::expected_apt;
using aptconv_test::record;
using aptconv_test::weekly;

const std::string kDone(aptconv_e2e::kDone);
const std::string kPrompt(aptconv_e2e::kPrompt);

// Runs the built program to its end with dir as its current directory, so relative names in args
// and WEEKLY.APT itself resolve there. The program's path goes first in argv.
e2e::RunResult aptconv(const e2e::TempDir& dir, const std::vector<std::string>& args,
                       const std::string& input = "") {
  std::vector<std::string> argv = {e2e::bin("aptconv")};
  argv.insert(argv.end(), args.begin(), args.end());
  e2e::RunOptions options;
  options.cwd = dir.path();
  options.input = input;
  return e2e::run(argv, options);
}

// Every name under dir, directories included, relative to it.
std::set<std::string> tree(const e2e::TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    names.insert(e.path().lexically_relative(dir.path()).string());
  return names;
}

// name and the directories it lies in.
void insert_with_parents(std::set<std::string>& names, const std::string& name) {
  // Climbs with parent_path(): "data/WEEKLY.DAT" adds itself, then "data", whose empty parent ends
  // the loop. The name must be relative, since the parent of "/" is "/" again and the loop would
  // not end.
  for (fs::path p(name); !p.empty(); p = p.parent_path()) names.insert(p.string());
}

// --- The shared cases -----------------------------------------------------------

std::vector<aptconv_e2e::Case> posix_cases() {
  std::vector<aptconv_e2e::Case> cases;
  for (const aptconv_e2e::Case& c : aptconv_e2e::kCases)
    if (holds_on(c.platform, aptconv_e2e::Platform::kPosix)) cases.push_back(c);
  return cases;
}

class AptconvE2ECase : public ::testing::TestWithParam<aptconv_e2e::Case> {
 protected:
  // Makes the case's input files; returns the contents of each by name.
  std::map<std::string, Bytes> make_inputs(const aptconv_e2e::Case& c) {
    // Only files with contents get an entry. A directory or a pipe gets none, and the test takes
    // that absence as the sign not to compare bytes.
    std::map<std::string, Bytes> made;
    for (const aptconv_e2e::InputFile& file : c.files) {
      if (file.name.empty()) continue;
      const std::string name(file.name);
      const fs::path path = dir_.file(name);
      fs::create_directories(path.parent_path());
      switch (file.kind) {
        case aptconv_e2e::Kind::kDirectory:
          fs::create_directory(path);
          break;
        case aptconv_e2e::Kind::kFifo:
          EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
          break;
        default:
          made[name] = aptconv_e2e::contents(file, e2e::source_path(""));
          dir_.write(name, made[name]);
      }
      // Comes after the write, which a file without owner write permission would refuse.
      if (file.read_only) fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    }
    return made;
  }

  e2e::TempDir dir_;
};

TEST_P(AptconvE2ECase, Runs) {
  const aptconv_e2e::Case& c = GetParam();
  // Root passes the permission check on WEEKLY.APT, so the expected refusal would not come. The
  // skip returns before any input is made.
  for (const aptconv_e2e::InputFile& file : c.files)
    if (file.read_only && ::geteuid() == 0) GTEST_SKIP() << "read-only files are writable by root";
  const std::map<std::string, Bytes> made = make_inputs(c);
  // Takes only the first argc names. With argc 1 the array still holds two empty names after
  // "WEEKLY.DAT"; passing them on would make three arguments, and the program would prompt.
  std::vector<std::string> args(c.args.begin(), c.args.begin() + c.argc);

  e2e::RunResult r = aptconv(dir_, args, std::string(c.input));
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");

  // The tree that must remain: the inputs with their directories, less each name expected absent,
  // plus each converted file. Empty names are the unused places of the fixed-size arrays.
  std::set<std::string> expected;
  for (const aptconv_e2e::InputFile& file : c.files)
    if (!file.name.empty()) insert_with_parents(expected, std::string(file.name));
  for (const aptconv_e2e::OutputFile& output : c.outputs) {
    if (output.name.empty()) continue;
    const std::string name(output.name);
    switch (output.expect) {
      case aptconv_e2e::Expect::kAbsent:
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir_.file(name)))) << name;
        expected.erase(name);
        break;
      case aptconv_e2e::Expect::kUnchanged:
        // A WEEKLY.APT that is a directory or a pipe has no bytes in made, and reading a pipe
        // without a writer would block. The last loop checks its kind instead.
        if (made.count(name) != 0) {
          EXPECT_EQ(dir_.read(name), made.at(name)) << name;
        }
        break;
      case aptconv_e2e::Expect::kConverted:
        EXPECT_EQ(dir_.read(name), expected_apt(made.at(std::string(output.from)))) << name;
        insert_with_parents(expected, name);
        break;
    }
  }
  EXPECT_EQ(tree(dir_), expected);
  // Inputs keep their kind: a directory stays an empty directory, a pipe a pipe.
  for (const aptconv_e2e::InputFile& file : c.files) {
    const std::string path = dir_.file(std::string(file.name));
    if (file.kind == aptconv_e2e::Kind::kDirectory) {
      EXPECT_TRUE(fs::is_empty(path)) << file.name;
    } else if (file.kind == aptconv_e2e::Kind::kFifo) {
      EXPECT_TRUE(fs::is_fifo(path)) << file.name;
    }
  }
}

// gtest allows only letters, digits and underscores in these names and needs each to be unique, so
// two cases must not turn into the same name.
INSTANTIATE_TEST_SUITE_P(Table, AptconvE2ECase, ::testing::ValuesIn(posix_cases()),
                         [](const auto& info) { return e2e::test_name(info.param.name); });

// --- This host's own ---------------------------------------------------------------

TEST(AptconvE2E, TheExampleFileHasKeptAndDroppedRecords) {
  e2e::TempDir dir;
  fs::copy_file(e2e::source_path("examples/WEEKLY.DAT"), dir.file("WEEKLY.DAT"));
  Bytes input = dir.read("WEEKLY.DAT");
  // Has to end the test on failure: with fewer than 4 bytes, size() - 4 on the next line would
  // wrap to a huge unsigned value. The least size is 4 + 56 * 3 = 172 bytes.
  ASSERT_GE(input.size(), 4u + 56u * 3);
  ASSERT_EQ((input.size() - 4) % 56, 0u);
  e2e::RunResult r = aptconv(dir, {"WEEKLY.DAT"});
  EXPECT_EQ(r.status, 0);
  Bytes apt = dir.read("WEEKLY.APT");
  EXPECT_EQ(apt, expected_apt(input));
  EXPECT_LT(apt.size(), input.size());
  EXPECT_GT(apt.size(), 4u);
}

TEST(AptconvE2E, PromptAndAnswerOnATerminal) {
  e2e::TempDir dir;
  Bytes file = weekly({record(2)});
  dir.write("WEEKLY.DAT", file);
  e2e::RunOptions options;
  options.cwd = dir.path();
  options.tty = true;
  options.dialogue = {{kPrompt, "WEEKLY.DAT\n"}};
  // The support's terminal mode may wait for its time-out after the program
  // has ended; the exit status is kept all the same.
  options.timeout_ms = 3000;
  e2e::RunResult r = e2e::run({e2e::bin("aptconv")}, options);
  EXPECT_EQ(r.status, 0);
  // The terminal echoes the answer (CR LF on output).
  EXPECT_NE(r.out.find(kPrompt), std::string::npos);
  // Searched for without its line end: the terminal turns LF into CR LF, so "created\n" would not
  // be found.
  EXPECT_NE(r.out.find("Conversion done: weekly.apt created"), std::string::npos);
  EXPECT_EQ(dir.read("WEEKLY.APT"), expected_apt(file));
}

TEST(AptconvE2E, AnAbsoluteNameWritesInTheCurrentDirectory) {
  // Two directories, so that a WEEKLY.APT written beside the input can be told from one written in
  // the current directory.
  e2e::TempDir input_dir, work;
  Bytes file = weekly({record(0, 1), record(1), record(2)});
  input_dir.write("WEEKLY.DAT", file);
  e2e::RunResult r = aptconv(work, {input_dir.file("WEEKLY.DAT")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(work.read("WEEKLY.APT"), expected_apt(file));
  EXPECT_FALSE(input_dir.exists("WEEKLY.APT"));
}

}  // namespace
