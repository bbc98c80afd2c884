// The built pbkconv and pbkdump against a private resident: the dialogue
// through standard input and through a terminal, failures by --fail.
#include "tests/support/e2e.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pbkconv/posix/dump.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/pbkconv/e2e_cases.h"
#include "tests/pbkconv/e2e_run.h"
#include "tests/pbkconv/messages.h"
#include "tests/pbkconv/rig.h"

namespace {

using namespace pbkconv_test;

// Read in binary so that the program and the in-process rig get the same bytes; a file that cannot
// be opened gives an empty string.
std::string example() {
  std::ifstream in(e2e::source_path("examples/phones.txt"), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pipe's texts with the terminal's line ends.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class EndToEnd : public ::testing::Test {
 protected:
  // The working directory is always the fixture's: options is a copy, and a cwd set by the caller
  // is overwritten. A resident passed in takes the place of the member, which the parameter hides,
  // hence this->resident.
  e2e::RunResult pbkconv(const std::vector<std::string>& args, e2e::RunOptions options = {},
                         const e2e::PrivateResident* resident = nullptr) {
    std::vector<std::string> argv = {e2e::bin("pbkconv")};
    argv.insert(argv.end(), args.begin(), args.end());
    options.cwd = dir.path();
    return (resident ? *resident : this->resident).run(argv, options);
  }
  e2e::RunResult pbkdump(const std::string& name) {
    return e2e::run({e2e::bin("pbkdump"), name}, {.cwd = dir.path()});
  }
  e2e::PrivateResident resident;
  e2e::TempDir dir;
};

TEST_F(EndToEnd, TheWholeDialogueThroughStandardInput) {
  const std::string phones = example();
  dir.write("phones.txt", phones);
  // The mode is read as a single key, so the n has no line end: the input is the line phones.txt,
  // the key n and the line book.
  const e2e::RunResult r = pbkconv({}, {.input = "phones.txt\nnbook\n"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_TRUE(dir.exists("book.pbk"));
  Rig rig;  // the same conversion in-process
  ASSERT_EQ(rig.convert(phones, "n"), 0);
  const int count = static_cast<int>(rig.book().entries.size());
  // The rig names its files in.txt and out, so its output opens with another conversion line. The
  // length of that line is cut off and the line for phones.txt and book put in front; the dots and
  // the count after it must match.
  EXPECT_EQ(r.out, kAskInput + kAskMode + kAskOutput + converting("phones.txt", "book", 'n') +
                       rig.out().substr(converting("in.txt", "out", 'n').size()));
  EXPECT_NE(r.out.find(converted(count)), std::string::npos);
  EXPECT_EQ(dir.read("book.pbk"), rig.get("out.pbk"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(pbkdump("book.pbk").status, 0);
}

TEST_F(EndToEnd, PbkdumpGivesTheSystemsReasonForAFileItCannotRead) {
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"missing.pbk", "No such file or directory"}, {".", "Is a directory"}};
  for (const auto& c : cases) {
    const e2e::RunResult r = pbkdump(c.name);
    EXPECT_EQ(r.status, pbkconv::kDumpDamaged);
    EXPECT_EQ(r.out, std::string("pbkdump: cannot read ") + c.name + ": " + c.reason + "\n");
  }
}

TEST_F(EndToEnd, KeysAreNotEchoedOnATerminalAndItIsRestored) {
  dir.write("in.txt", "one\ntwo\n");
  dir.write("out.pbk", "earlier");
  // An upper-case Y is not taken, so the mode is asked twice. The typed names show in the expected
  // output because lines are echoed; the single keys must not show.
  const e2e::RunResult r =
      pbkconv({}, {.tty = true,
                   .dialogue = {{"Enter name of file to convert", "in.txt\n"},
                                {"Convert one line per entry? (y/n)", "Y"},
                                {"Convert one line per entry? (y/n)", "y"},
                                {"Enter name (without extension) for converted file", "out\n"},
                                {"Output file exists. Overwrite?(y/n)", "y"}}});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, crlf(kAskInput + "in.txt\n" + kAskMode + kAskMode + kAskOutput + "out\n" +
                        kExists + converting("in.txt", "out", 'y') + ".." + converted(2)));
  // With a terminal, err holds its state after the run: echo and line mode must both be on again.
  EXPECT_EQ(r.err, "stty: echo=1 icanon=1");
}

TEST_F(EndToEnd, ATerminalIsRestoredWhenTheProgramIsKilledAtAKey) {
  dir.write("in.txt", "one\n");
  // A subshell keeps the $$ of the shell that started it, and exec gives that process to pbkconv,
  // so the signal reaches the program. With -c the argument after the script is $0. The second of
  // sleep lets the program reach the mode question, the first one its two arguments leave open.
  const std::string script =
      "(sleep 1; kill -TERM $$) & exec \"$0\" in.txt out";  // $$ becomes pbkconv
  e2e::RunOptions options{.cwd = dir.path(), .tty = true};
  const e2e::RunResult r = resident.run({"/bin/sh", "-c", script, e2e::bin("pbkconv")}, options);
  // 128 + 15 = 143 is the usual status of a program ended by SIGTERM, signal 15.
  EXPECT_EQ(r.status, 128 + 15) << r.out;
  EXPECT_EQ(r.out, crlf(kAskMode));
  EXPECT_EQ(r.err, "stty: echo=1 icanon=1");
  EXPECT_FALSE(dir.exists("out.pbk"));
}

// A one-entry list over a three-entry book, answered y: the file is the
// fresh conversion's, nothing of the old entries behind it.
TEST_F(EndToEnd, AnOverwrittenBookIsExactlyAFreshConversion) {
  dir.write("three.txt", "Smith, Ann 555 0101\nadams, bo 555 0102\nCole, Cy 555 0103\n");
  dir.write("one.txt", "Dee 555 0104\n");
  ASSERT_EQ(pbkconv({"three.txt", "book", "y"}).status, 0);
  ASSERT_EQ(pbkconv({"one.txt", "fresh", "y"}).status, 0);
  // Of the two y's, the argument is the mode and the one on standard input answers the overwrite
  // question, which comes up because book.pbk exists.
  const e2e::RunResult r = pbkconv({"one.txt", "book", "y"}, {.input = "y"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, kExists + converting("one.txt", "book", 'y') + "." + converted(1));
  EXPECT_EQ(dir.read("book.pbk"), dir.read("fresh.pbk"));
  const e2e::RunResult dump = pbkdump("book.pbk");
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump.out, "book.pbk: 1 entries in 1 blocks\n   1  Dee 555 0104\n");
}

TEST_F(EndToEnd, WithoutAResidentSaysSo) {
  e2e::TempDir empty;
  for (const pbkconv_e2e::Case& c : pbkconv_e2e::without_resident()) {
    SCOPED_TRACE(std::string(c.name));
    dir.write(std::string(pbkconv_e2e::kInputFile), std::string(pbkconv_e2e::kInputText));
    std::vector<std::string> argv = {e2e::bin("pbkconv")};
    for (size_t i = 0; i < c.argc; ++i) argv.emplace_back(c.args[i]);
    // The input file is there and HALYARD_DIR names a directory that was not made, so it is the
    // lack of a resident that ends the run.
    const e2e::RunResult r = e2e::run(argv, {.input = std::string(c.input),
                                             .cwd = dir.path(),
                                             .env = {{"HALYARD_DIR", empty.path() + "/none"}}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_FALSE(dir.exists(std::string(pbkconv_e2e::kOutputFile)));
  }
}

// The cases shared with the DOS tests, each against a fresh resident.
TEST(WithAResident, EveryCaseOfTheSharedTable) {
  for (const pbkconv_e2e::ResidentCase& c : pbkconv_e2e::with_resident()) {
    SCOPED_TRACE(c.name);
    const pbkconv_e2e::PosixRun r = pbkconv_e2e::run_on_posix(c);
    EXPECT_EQ(r.run.status, c.status);
    if (c.out) {
      EXPECT_EQ(r.run.out, *c.out);
    }
    EXPECT_EQ(r.run.err, "");
    for (const std::string& name : c.made) EXPECT_TRUE(r.files.contains(name)) << name;
    for (const std::string& name : c.absent) EXPECT_FALSE(r.files.contains(name)) << name;
    // A file that is gone makes at throw, which fails the test just as changed bytes do.
    for (const std::string& name : c.unchanged)
      EXPECT_EQ(r.files.at(name), pbkconv_e2e::input_bytes(c, name)) << name;
  }
}

TEST_F(EndToEnd, PbkdumpListsAFileAndRefusesADamagedOne) {
  dir.write("in.txt", "Smith, Ann 555 0101\nadams, bo 555 0102\n");
  ASSERT_EQ(pbkconv({"in.txt", "out", "y"}).status, 0);
  const e2e::RunResult good = pbkdump("out.pbk");
  EXPECT_EQ(good.status, 0);
  // The order ignores case: by byte value S (0x53) would come before a (0x61).
  EXPECT_EQ(good.out,
            "out.pbk: 2 entries in 2 blocks\n"
            "   1  adams, bo 555 0102\n"
            "   2  Smith, Ann 555 0101\n");
  std::string file = dir.read("out.pbk");
  // The low byte of the second block count, so that it reads 9 against the first count's 2.
  file[2] = 9;
  dir.write("bad.pbk", file);
  const e2e::RunResult bad = pbkdump("bad.pbk");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "bad.pbk: damaged phone-book file: the two block counts differ (2 and 9)\n");
  EXPECT_EQ(pbkdump("missing.pbk").status, 1);
  EXPECT_EQ(e2e::run({e2e::bin("pbkdump")}).status, 2);
}

}  // namespace
