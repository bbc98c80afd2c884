// The built aptdump: its command line, and its statuses on the example
// weekly file, on its conversion and on files that are not so.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aptconv/posix/dump.h"
#include "tests/aptconv/weekly_bytes.h"
#include "tests/support/e2e.h"

namespace {

// Runs the built program inside the temporary directory, so the tests can pass bare file names and
// expect them back unchanged in the output.
e2e::RunResult aptdump(const e2e::TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {e2e::bin("aptdump")};
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::run(argv, {.cwd = dir.path()});
}

std::string source_file(const std::string& relative) {
  std::ifstream in(e2e::source_path(relative), std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Without a line end, find gives npos and the whole text comes back.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The last line of a text that ends in a line end.
std::string last_line(const std::string& text) {
  // Drops the closing line end; an empty text has none, and taking 1 from its size would wrap.
  // With a single line rfind gives npos, and npos + 1 is 0, the start of the text.
  const std::string body = text.substr(0, text.size() - (text.empty() ? 0 : 1));
  return body.substr(body.rfind('\n') + 1);
}

TEST(AptdumpProgram, ListsTheExampleAndItsConversion) {
  e2e::TempDir dir;
  dir.write("WEEKLY.DAT", source_file("examples/WEEKLY.DAT"));
  // The second half reads the WEEKLY.APT that this run writes, so a failed conversion ends the
  // test here.
  ASSERT_EQ(e2e::run({e2e::bin("aptconv"), "WEEKLY.DAT"}, {.cwd = dir.path()}).status, 0);
  const e2e::RunResult dat = aptdump(dir, {"WEEKLY.DAT"});
  EXPECT_EQ(dat.status, aptconv::kDumpSound);
  EXPECT_EQ(last_line(dat.out),
            "5 record places: 3 kept, 2 dropped; aptconv writes WEEKLY.APT of 172 bytes");
  const e2e::RunResult apt = aptdump(dir, {"WEEKLY.APT"});
  EXPECT_EQ(apt.status, aptconv::kDumpSound);
  EXPECT_EQ(last_line(apt.out), "3 records, as aptconv writes them");
  EXPECT_EQ(dat.err + apt.err, "");
}

TEST(AptdumpProgram, AnOptionChoosesTheKind) {
  e2e::TempDir dir;
  // The extension .bin names no kind, so without an option the shape decides. One record makes 4 +
  // 56 = 60 bytes.
  dir.write("week.bin", aptconv_test::weekly({aptconv_test::record(0)}));
  EXPECT_EQ(first_line(aptdump(dir, {"week.bin"}).out),
            "week.bin: weekly data file (by its shape), 60 bytes");
  const e2e::RunResult asked = aptdump(dir, {"--apt", "week.bin"});
  EXPECT_EQ(first_line(asked.out), "week.bin: appointment file (as asked), 60 bytes");
  EXPECT_EQ(asked.status, aptconv::kDumpFaulty);  // data at byte 43
  EXPECT_EQ(first_line(aptdump(dir, {"--dat", "week.bin"}).out),
            "week.bin: weekly data file (as asked), 60 bytes");
}

TEST(AptdumpProgram, RefusesAWrongCommandLineAndAMissingFile) {
  e2e::TempDir dir;
  dir.write("WEEKLY.DAT", aptconv_test::header());
  const std::string usage = "Usage: aptdump [--dat | --apt] FILE\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"WEEKLY.DAT", "WEEKLY.DAT"}, {"--data", "WEEKLY.DAT"}, {"--dat", "a", "b"}}) {
    const e2e::RunResult r = aptdump(dir, args);
    EXPECT_EQ(r.status, aptconv::kDumpUsage);
    EXPECT_EQ(r.out, usage);
  }
  const e2e::RunResult missing = aptdump(dir, {"missing.dat"});
  EXPECT_EQ(missing.status, aptconv::kDumpFaulty);
  EXPECT_EQ(missing.out, "aptdump: cannot read missing.dat: No such file or directory\n");
  const e2e::RunResult directory = aptdump(dir, {"."});
  EXPECT_EQ(directory.status, aptconv::kDumpFaulty);
  EXPECT_EQ(directory.out, "aptdump: cannot read .: Is a directory\n");
}

}  // namespace
