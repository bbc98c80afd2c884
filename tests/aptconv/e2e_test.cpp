// APTCONV end to end: the built program in a directory of its own.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/aptconv/weekly_bytes.h"

namespace {

using aptconv_test::Bytes;
using aptconv_test::expected_apt;
using aptconv_test::header;
using aptconv_test::record;
using aptconv_test::weekly;

const std::string kDone = "Conversion done: weekly.apt created\n";
const std::string kPrompt = "Enter weekly.dat file : ";

e2e::RunResult aptconv(const e2e::TempDir& dir, const std::vector<std::string>& args,
                       const std::string& input = "") {
  std::vector<std::string> argv = {e2e::bin("aptconv")};
  argv.insert(argv.end(), args.begin(), args.end());
  e2e::RunOptions options;
  options.cwd = dir.path();
  options.input = input;
  return e2e::run(argv, options);
}

TEST(AptconvE2E, ConvertsTheExampleFile) {
  e2e::TempDir dir;
  std::filesystem::copy_file(e2e::source_path("examples/WEEKLY.DAT"), dir.file("WEEKLY.DAT"));
  Bytes input = dir.read("WEEKLY.DAT");
  ASSERT_GE(input.size(), 4u + 56u * 3);
  ASSERT_EQ((input.size() - 4) % 56, 0u);
  e2e::RunResult r = aptconv(dir, {"WEEKLY.DAT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(r.err, "");
  Bytes apt = dir.read("WEEKLY.APT");
  EXPECT_EQ(apt, expected_apt(input));
  // Some records of the example are dropped, some kept.
  EXPECT_LT(apt.size(), input.size());
  EXPECT_GT(apt.size(), 4u);
}

TEST(AptconvE2E, PromptAndAnswerOnAPipe) {
  e2e::TempDir dir;
  Bytes file = weekly({record(0), record(1, 0xFF00)});
  dir.write("weekly.dat", file);
  e2e::RunResult r = aptconv(dir, {}, "weekly.dat\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kPrompt + kDone);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("WEEKLY.APT"), expected_apt(file));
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
  EXPECT_NE(r.out.find("Conversion done: weekly.apt created"), std::string::npos);
  EXPECT_EQ(dir.read("WEEKLY.APT"), expected_apt(file));
}

TEST(AptconvE2E, EmptyAnswerAndEndOfInput) {
  e2e::TempDir dir;
  dir.write("WEEKLY.DAT", weekly({record(0)}));
  e2e::RunResult r = aptconv(dir, {}, "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kPrompt);
  EXPECT_FALSE(dir.exists("WEEKLY.APT"));
  r = aptconv(dir, {"two", "arguments"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kPrompt);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(dir.exists("WEEKLY.APT"));
}

TEST(AptconvE2E, EachMessageWithItsStatus) {
  e2e::TempDir dir;
  // The name check.
  e2e::RunResult r = aptconv(dir, {"A:WEEKLY.DAT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "This is not weekly.dat file\n");
  // No such file.
  r = aptconv(dir, {"WEEKLY.DAT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "File not found\n");
  EXPECT_FALSE(dir.exists("WEEKLY.APT"));
  // A short file.
  dir.write("WEEKLY.DAT", "abc");
  r = aptconv(dir, {"WEEKLY.DAT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error in reading .DAT file\n");
  EXPECT_FALSE(dir.exists("WEEKLY.APT"));
  // WEEKLY.APT a directory: whatever the input holds.
  std::filesystem::create_directory(dir.file("WEEKLY.APT"));
  r = aptconv(dir, {"WEEKLY.DAT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Cannot create weekly.apt file\n");
  EXPECT_EQ(r.err, "");
}

TEST(AptconvE2E, ReadErrorKeepsAnEarlierWeeklyApt) {
  e2e::TempDir dir;
  dir.write("WEEKLY.APT", "earlier");
  // A last place of 53 bytes whose drop mark is zero: its read comes up short.
  dir.write("WEEKLY.DAT", weekly({record(0)}) + record(1).substr(0, 53));
  e2e::RunResult r = aptconv(dir, {"WEEKLY.DAT"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error in reading .DAT file\n");
  EXPECT_EQ(dir.read("WEEKLY.APT"), "earlier");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

TEST(AptconvE2E, WritesInTheCurrentDirectory) {
  e2e::TempDir input_dir, work;
  Bytes file = weekly({record(0, 1), record(1), record(2)});
  input_dir.write("WEEKLY.DAT", file);
  e2e::RunResult r = aptconv(work, {input_dir.file("WEEKLY.DAT")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(work.read("WEEKLY.APT"), expected_apt(file));
  EXPECT_FALSE(input_dir.exists("WEEKLY.APT"));
}

TEST(AptconvE2E, HeaderOnlyFile) {
  e2e::TempDir dir;
  dir.write("WEEKLY.DAT", header() + "tail");
  e2e::RunResult r = aptconv(dir, {"WEEKLY.DAT"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(dir.read("WEEKLY.APT"), header());
}

}  // namespace
