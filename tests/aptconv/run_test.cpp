// APTCONV's run, in-process, in a private current directory, with
// the host's calls failed one at a time.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "aptconv/aptconv.h"
#include "host/posix/fake_host.h"
#include "tests/aptconv/weekly_bytes.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;
using aptconv_test::Bytes;
using aptconv_test::expected_apt;
using aptconv_test::header;
using aptconv_test::record;
using aptconv_test::weekly;
using host::posix::Op;

// Outputs are compared whole, so a stray or doubled message fails a test. The line end belongs to
// the message.
const std::string kDone = "Conversion done: weekly.apt created\n";
// No line end here: the next message follows on the same line, as in kPrompt + kDone.
const std::string kPrompt = "Enter weekly.dat file : ";
// Starts with 'e' where a converted file starts with the header byte 0x57, so finding this text
// again shows that the file was not replaced.
const Bytes kOldApt = "earlier WEEKLY.APT, not to be touched";

// n records, every tenth of them dropped.
Bytes many_records(int n) {
  // A nonzero mark drops a record, and k % 10 == 0 holds for k = 0 too, so the first record is
  // dropped. For n = 1300, 130 are dropped and 1170 kept.
  std::vector<Bytes> records;
  for (int k = 0; k < n; ++k) records.push_back(record(k, k % 10 == 0 ? 1 : 0));
  return weekly(records);
}

// Runs each test in a fresh current directory.
class AptconvRun : public ::testing::Test {
 protected:
  // Replaces the whole file if it exists. The directory must be there already. Binary mode and the
  // explicit size keep the NUL bytes that the records hold.
  static void put(const std::string& name, const Bytes& contents) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  // A missing file reads as an empty string, the same as an empty one. Tests that care about the
  // difference also compare listing() or tree().
  static Bytes get(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The names in the current directory.
  static std::set<std::string> listing() {
    // Top level only. Names with a leading dot are included, so a temporary file left beside
    // WEEKLY.APT shows up and fails the comparison.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
  }

  // Every name under the current directory, directories included.
  static std::set<std::string> tree() {
    std::set<std::string> names;
    // The iterator gives "./data/Weekly.Dat"; taking it relative to "." leaves "data/Weekly.Dat",
    // the form in which the cases write their names.
    for (const auto& e : fs::recursive_directory_iterator("."))
      names.insert(e.path().lexically_relative(".").string());
    return names;
  }

  // What a run gives to check: its return value and everything it printed. The tests use a new
  // FakeHost for each run, so output and call counts belong to that run alone.
  struct Outcome {
    int status;
    std::string out;
  };
  // For tests that prepare the host. Input, terminal state and failures must be set on `fake`
  // before the call; its call counts can be read afterwards.
  static Outcome run(host::FakeHost& fake, const std::vector<std::string>& args,
                     const aptconv::Options& options = {}) {
    // The pointers lead into the strings of `args`, which outlive the call. There is no program
    // name in front: the first element is the first real argument.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    int status = aptconv::run(fake, host::Args(argv), options);
    return {status, fake.output()};
  }
  // For tests that need no access to the host. With `input` left empty, a run that prompts meets
  // the end of input, not an empty line.
  static Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    host::FakeHost fake;
    fake.set_input(input);
    return run(fake, args);
  }

  // Must stay declared before dir_, whose initializer calls work_.path(): members are initialized
  // in the order of their declaration.
  e2e::WorkingDirectory work_;
  // The absolute path of the starting directory, for tests that move away from it and have to come
  // back.
  const fs::path dir_ = work_.path();
};

// --- Success ------------------------------------------------------------------

// A run that converts: the files it starts with, how the name is given, and
// the weekly data file that WEEKLY.APT must be made from. Every other file
// stays as it was, and the directory then holds these files and WEEKLY.APT.
struct SuccessCase {
  // Becomes the test's name through e2e::test_name, so it must differ from the other labels:
  // GoogleTest refuses duplicate names within a suite.
  const char* label;
  std::vector<std::pair<std::string, Bytes>> files;  // '/' makes directories
  std::vector<std::string> args;
  std::string input;
  // Must be spelled exactly as in `files`. The test compares WEEKLY.APT with the expected
  // conversion when its loop reaches this name.
  std::string from;  // the file that WEEKLY.APT is made from
  // The complete output, with the prompt in front where the run asks for the name.
  std::string out;
};

class AptconvSuccess : public AptconvRun, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(AptconvSuccess, ConvertsAndLeavesOnlyWeeklyApt) {
  const SuccessCase& c = GetParam();
  // WEEKLY.APT is expected whether or not the case starts with one. The set absorbs the duplicate
  // when it does.
  std::set<std::string> expected = {"WEEKLY.APT"};
  for (const auto& [name, contents] : c.files) {
    fs::path path(name);
    // put() cannot create directories, so they are made first. A bare name has no parent, and
    // create_directories is skipped for it.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    put(name, contents);
    // tree() lists directories as well, so the parents are expected too: "data/Weekly.Dat" adds
    // itself, then "data", and the empty parent of "data" ends the loop.
    for (fs::path p = path; !p.empty(); p = p.parent_path()) expected.insert(p.string());
  }
  Outcome o = run(c.args, c.input);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, c.out);
  for (const auto& [name, contents] : c.files) {
    // An earlier WEEKLY.APT is the one starting file that has to change, so its old contents are
    // not compared.
    if (name == "WEEKLY.APT") continue;
    EXPECT_EQ(get(name), contents) << name;  // the input is only read
    if (name == c.from) {
      EXPECT_EQ(get("WEEKLY.APT"), expected_apt(contents));
    }
  }
  // Equality in both directions: nothing missing, and no temporary file left at any depth.
  EXPECT_EQ(tree(), expected);
}

// 51 characters over two levels; with "/WEEKLY.DAT" the name has 62, well past the 39 in the
// label.
const std::string kLongDirectory = "a-directory-with-a-rather-long-name/and-another-one";

// expected_apt counts places as file size / 56, so the header alone (4 / 56) and the header with
// 51 bytes (55 / 56) both give 0 places and an output of just the header. The marks 1, 0x200 and
// 0x1000000 each set a different byte of the four, so a check of only the lowest byte would fail.
// The answer with a NUL byte needs its explicit length 16 (10 + 1 + 4 + 1); without it the string
// would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, AptconvSuccess,
    ::testing::Values(
        SuccessCase{"the named file",
                    {{"WEEKLY.DAT", weekly({record(0), record(1, 0x200), record(2)})}},
                    {"WEEKLY.DAT"},
                    "",
                    "WEEKLY.DAT",
                    kDone},
        SuccessCase{"an earlier WEEKLY.APT replaced",
                    {{"WEEKLY.APT", Bytes(5000, 'o')}, {"weekly.dat", weekly({record(3)})}},
                    {"weekly.dat"},
                    "",
                    "weekly.dat",
                    kDone},
        SuccessCase{
            "the header only", {{"WEEKLY.DAT", header()}}, {"WEEKLY.DAT"}, "", "WEEKLY.DAT", kDone},
        SuccessCase{"the header and less than a record",
                    {{"WEEKLY.DAT", header() + Bytes(51, 'x')}},
                    {"WEEKLY.DAT"},
                    "",
                    "WEEKLY.DAT",
                    kDone},
        SuccessCase{"every record dropped",
                    {{"WEEKLY.DAT", weekly({record(0, 1), record(1, 0x1000000)})}},
                    {"WEEKLY.DAT"},
                    "",
                    "WEEKLY.DAT",
                    kDone},
        SuccessCase{"the input in another directory",
                    {{"data/Weekly.Dat", weekly({record(4)})}},
                    {"data/Weekly.Dat"},
                    "",
                    "data/Weekly.Dat",
                    kDone},
        // The name check takes '\\' as a separator; the host opens the name
        // as it is, a file whose name holds a backslash.
        SuccessCase{"a backslash in the name opened as typed",
                    {{"old\\WEEKLY.DAT", weekly({record(5)})}},
                    {"old\\WEEKLY.DAT"},
                    "",
                    "old\\WEEKLY.DAT",
                    kDone},
        SuccessCase{"a name longer than 39 characters",
                    {{kLongDirectory + "/WEEKLY.DAT", weekly({record(6)})}},
                    {kLongDirectory + "/WEEKLY.DAT"},
                    "",
                    kLongDirectory + "/WEEKLY.DAT",
                    kDone},
        SuccessCase{"the answer to the prompt",
                    {{"WEEKLY.DAT", weekly({record(0)})}},
                    {},
                    "WEEKLY.DAT\n",
                    "WEEKLY.DAT",
                    kPrompt + kDone},
        SuccessCase{"two arguments ignored for the answer",
                    {{"WEEKLY.DAT", weekly({record(0)})}},
                    {"nothing", "WEEKLY.DAT"},
                    "WEEKLY.DAT\n",
                    "WEEKLY.DAT",
                    kPrompt + kDone},
        SuccessCase{"an answer ending in CR LF",
                    {{"WEEKLY.DAT", weekly({record(0)})}},
                    {},
                    "WEEKLY.DAT\r\n",
                    "WEEKLY.DAT",
                    kPrompt + kDone},
        SuccessCase{"an answer without a line end",
                    {{"WEEKLY.DAT", weekly({record(0)})}},
                    {},
                    "WEEKLY.DAT",
                    "WEEKLY.DAT",
                    kPrompt + kDone},
        SuccessCase{"only the first line answers",
                    {{"WEEKLY.DAT", weekly({record(0)})}},
                    {},
                    "WEEKLY.DAT\nmore\n",
                    "WEEKLY.DAT",
                    kPrompt + kDone},
        // The name is a C string: a NUL byte ends it.
        SuccessCase{"an answer ending at a NUL byte",
                    {{"WEEKLY.DAT", weekly({record(0)})}},
                    {},
                    std::string("WEEKLY.DAT\0junk\n", 16),
                    "WEEKLY.DAT",
                    kPrompt + kDone},
        SuccessCase{"more than one 64 KiB piece written",
                    {{"WEEKLY.DAT", many_records(1300)}},
                    {"WEEKLY.DAT"},
                    "",
                    "WEEKLY.DAT",
                    kDone}),
    [](const auto& info) { return e2e::test_name(info.param.label); });

TEST_F(AptconvRun, AnAbsoluteNameFromAnotherDirectory) {
  // Input and current directory are kept apart, to show that the output goes to the current
  // directory and not beside the input.
  fs::create_directory("data");
  Bytes file = weekly({record(4)});
  put("data/Weekly.Dat", file);
  fs::create_directory("out");
  fs::current_path("out");
  Outcome o = run({(dir_ / "data" / "Weekly.Dat").string()});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
  // The two checks below use relative names, which must be looked up from the starting directory
  // again.
  fs::current_path(dir_);
  EXPECT_FALSE(fs::exists("WEEKLY.APT"));
  EXPECT_FALSE(fs::exists("data/WEEKLY.APT"));
}

// --- The prompt -----------------------------------------------------------------

TEST_F(AptconvRun, PromptsAndIgnoresThreeArguments) {
  // The file exists and is named in the arguments, so the refusal below can only come from the
  // answer "nope": three arguments are not taken as a name.
  put("WEEKLY.DAT", weekly({record(0)}));
  Outcome o = run({"WEEKLY.DAT", "WEEKLY.DAT", "x"}, "nope\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPrompt + "This is not weekly.dat file\n");
}

// An empty line is a way to leave, with status 0 and no message. End of input, tested next, gives
// status 1.
TEST_F(AptconvRun, EmptyAnswerEndsWithStatus0AndTouchesNothing) {
  put("WEEKLY.DAT", weekly({record(0)}));
  // Both line ends must be stripped whole. A '\r' left over would be a name of one character and
  // would fail the name check with status 1.
  for (const char* input : {"\n", "\r\n"}) {
    host::FakeHost fake;
    fake.set_input(input);
    Outcome o = run(fake, {});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, kPrompt);
    EXPECT_EQ(fake.calls(Op::kOpen), 0);
  }
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

TEST_F(AptconvRun, EndOfInputAtThePromptIsStatus1) {
  put("WEEKLY.DAT", weekly({record(0)}));
  host::FakeHost fake;
  // No line at all, not even an empty one.
  fake.set_input("");
  Outcome o = run(fake, {});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPrompt);
  EXPECT_EQ(fake.calls(Op::kOpen), 0);
  // A failing standard input reads as its end.
  host::FakeHost broken;
  // fail(op, nth, error) makes the nth call of that kind fail with the given errno, counting from
  // 1. Here the first read of the console fails.
  broken.fail(Op::kConsoleRead, 1, EIO);
  o = run(broken, {});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPrompt);
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

// On a terminal the end of input leaves the cursor after the prompt; the
// program ends the line there. Redirected input gets no extra line end.
TEST_F(AptconvRun, EndOfInputOnATerminalEndsThePromptLine) {
  put("WEEKLY.DAT", weekly({record(0)}));
  struct Case {
    bool terminal;
    bool read_fails;
    std::string out;
  };
  // All four pairings: the extra line end depends on the terminal alone, not on whether the input
  // ended or its reading failed.
  for (const Case& c : {Case{true, false, kPrompt + "\n"}, Case{true, true, kPrompt + "\n"},
                        Case{false, false, kPrompt}, Case{false, true, kPrompt}}) {
    SCOPED_TRACE(testing::Message()
                 << "terminal " << c.terminal << ", read fails " << c.read_fails);
    host::FakeHost fake;
    fake.set_terminal(c.terminal);
    if (c.read_fails) fake.fail(Op::kConsoleRead, 1, EIO);
    Outcome o = run(fake, {});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(fake.calls(Op::kOpen), 0);
  }
  // A line typed on the terminal brings its own line end.
  host::FakeHost typed;
  // The line end typed here is input, so it does not appear in the captured output, and the
  // program must not add one of its own.
  typed.set_terminal(true);
  typed.set_input("\n");
  Outcome o = run(typed, {});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kPrompt);
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

// Blanks are not trimmed: "   " goes to the name check as it stands and is refused with status 1,
// where an empty line would give 0.
TEST_F(AptconvRun, BlanksAreNotAnEmptyAnswer) {
  Outcome o = run({}, "   \n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPrompt + "This is not weekly.dat file\n");
}

TEST_F(AptconvRun, AnAnswerThatStartsWithANulByteIsEmpty) {
  put("WEEKLY.DAT", weekly({record(0)}));
  // The explicit length, 1 + 10 + 1 = 12, keeps the leading NUL. Without it the string would be
  // empty, and the run would meet the end of input and give status 1.
  Outcome o = run({}, std::string("\0WEEKLY.DAT\n", 12));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kPrompt);
}

TEST_F(AptconvRun, AnAnswerLongerThanTheFieldNamesNoFile) {
  put("WEEKLY.DAT", weekly({record(0)}));
  // Blanks exactly filling the answer's size, so that whatever follows them lies beyond it.
  const std::string kept(aptconv::kAnswerBytes, ' ');
  Outcome o = run({}, kept + "\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPrompt + "This is not weekly.dat file\n");
  // The different message shows that the part after the blanks counts: an answer cut at
  // kAnswerBytes would give the name check's message again. The name check passes on the last
  // part, and the opening fails although WEEKLY.DAT exists in the current directory.
  o = run({}, kept + "/WEEKLY.DAT\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPrompt + "File not found\n");
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

// An argument given as "" still counts as one argument, so there is no prompt, and the name check
// refuses it. Only an empty answer ends with status 0.
TEST_F(AptconvRun, AnEmptyArgumentIsAName) {
  Outcome o = run({""});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "This is not weekly.dat file\n");
}

// --- Errors before the reading ------------------------------------------------------

TEST_F(AptconvRun, NameCheckFailsBeforeAnythingIsOpened) {
  // The file exists, so the message cannot come from a failed opening.
  put("OTHER.DAT", weekly({record(0)}));
  put("WEEKLY.APT", kOldApt);
  // In turn: another name, a drive prefix (':' does not separate the name here), a trailing blank,
  // a name one letter short, and a trailing separator that leaves nothing after it.
  for (const char* name : {"OTHER.DAT", "A:WEEKLY.DAT", "WEEKLY.DAT ", "WEEKLY.DA", "C:\\OLD\\"}) {
    host::FakeHost fake;
    Outcome o = run(fake, {name});
    EXPECT_EQ(o.status, 1) << name;
    EXPECT_EQ(o.out, "This is not weekly.dat file\n");
    EXPECT_EQ(fake.calls(Op::kOpen), 0);
  }
  EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
}

TEST_F(AptconvRun, MissingInputIsFileNotFoundAndCreatesNothing) {
  Outcome o = run({"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "File not found\n");
  // Neither WEEKLY.APT nor a temporary file may appear when the input cannot be opened.
  EXPECT_TRUE(listing().empty());

  put("WEEKLY.APT", kOldApt);
  // The directory does not exist either, which gives the same message as a missing file.
  o = run({"elsewhere/WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "File not found\n");
  EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT"}));
}

TEST_F(AptconvRun, AnyOpenFailureIsFileNotFound) {
  put("WEEKLY.DAT", weekly({record(0)}));
  // The message does not depend on the errno: lack of permission, a device error, too many open
  // files and a symbolic link loop all read as "File not found".
  for (int error : {EACCES, EIO, EMFILE, ELOOP}) {
    host::FakeHost fake;
    fake.fail(Op::kOpen, 1, error);
    Outcome o = run(fake, {"WEEKLY.DAT"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "File not found\n");
    // One call means that the run neither tried again nor went on to WEEKLY.APT.
    EXPECT_EQ(fake.calls(Op::kOpen), 1);
  }
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

TEST_F(AptconvRun, ADirectoryIsNotAFileToOpen) {
  // POSIX allows a directory to be opened for reading, so a successful open is not enough. The
  // fstat that checks the kind has to turn it away.
  fs::create_directory("WEEKLY.DAT");
  Outcome o = run({"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "File not found\n");
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

TEST_F(AptconvRun, UncreatableWeeklyAptWhateverTheInputHolds) {
  fs::create_directory("WEEKLY.APT");
  // An empty file, one shorter than the header and a good one. The message is the same for all
  // three because the output is checked before the input is read.
  for (const Bytes& file : {Bytes(), Bytes("ab"), weekly({record(0)})}) {
    put("WEEKLY.DAT", file);
    host::FakeHost fake;
    Outcome o = run(fake, {"WEEKLY.DAT"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Cannot create weekly.apt file\n");
    EXPECT_EQ(fake.calls(Op::kRead), 0);  // the input is not read
  }
  EXPECT_TRUE(fs::is_directory("WEEKLY.APT"));
  EXPECT_TRUE(fs::is_empty("WEEKLY.APT"));
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT"}));
}

TEST_F(AptconvRun, CannotCreateComesBeforeTheReading) {
  // Two errors are waiting in this run, and the message shows which of them is met first.
  put("WEEKLY.DAT", "xy");  // would be a read error
  put("WEEKLY.APT", kOldApt);
  host::FakeHost fake;
  fake.fail(Op::kOpen, 2, EACCES);  // WEEKLY.APT may not be written
  Outcome o = run(fake, {"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Cannot create weekly.apt file\n");
  EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
}

TEST_F(AptconvRun, NoNewFilePossibleAndNoWeeklyAptIsCannotCreate) {
  put("WEEKLY.DAT", weekly({record(0)}));
  host::FakeHost fake;
  // The failed look for WEEKLY.APT still counts as the second open, so the new file is the third
  // whether or not an earlier one exists.
  fake.fail(Op::kOpen, 3, EACCES);  // the new file beside it; 2 found no WEEKLY.APT
  Outcome o = run(fake, {"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Cannot create weekly.apt file\n");
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

TEST_F(AptconvRun, NoNewFilePossibleBesideAWritableWeeklyAptIsCannotCreate) {
  // Rewriting WEEKLY.APT itself could leave it half written, so a directory
  // where no new file can be made refuses, and the old file stays whole.
  put("WEEKLY.DAT", weekly({record(0), record(1)}));
  put("WEEKLY.APT", kOldApt);
  host::FakeHost fake;
  fake.fail(Op::kOpen, 3, EACCES);
  Outcome o = run(fake, {"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Cannot create weekly.apt file\n");
  EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
  EXPECT_EQ(fake.calls(Op::kRead), 0);  // refused before the input was read
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT"}));
}

TEST_F(AptconvRun, AReplacedWeeklyAptKeepsItsPermissions) {
  Bytes file = weekly({record(0)});
  put("WEEKLY.DAT", file);
  put("WEEKLY.APT", kOldApt);
  // chmod is not subject to the umask, so the mode is exactly 0640. It differs from the 0644 that
  // a new file gets under the common umask 022.
  ASSERT_EQ(::chmod("WEEKLY.APT", 0640), 0);
  Outcome o = run({"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
  struct stat st;
  ASSERT_EQ(::stat("WEEKLY.APT", &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// --- Errors from the reading on -----------------------------------------------------

TEST_F(AptconvRun, ReadErrorsKeepAnEarlierWeeklyApt) {
  put("WEEKLY.APT", kOldApt);
  // Nothing, less than the 4-byte header, and a last record cut short. The third has 4 + 56 + 53 =
  // 113 bytes, and 113 / 56 = 2 places; the second place holds its zero mark, so the record is
  // wanted, but only 53 of its 56 bytes are there.
  for (const Bytes& file : {Bytes(), Bytes("abc"), weekly({record(0)}) + record(1).substr(0, 53)}) {
    put("WEEKLY.DAT", file);
    Outcome o = run({"WEEKLY.DAT"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "Error in reading .DAT file\n");
    EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
    EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT"}));
  }
}

TEST_F(AptconvRun, ReadErrorsCreateNoWeeklyApt) {
  // The same error with no earlier file: a failed run must not leave a new WEEKLY.APT behind, not
  // even an empty one.
  put("WEEKLY.DAT", "abc");
  Outcome o = run({"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Error in reading .DAT file\n");
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

TEST_F(AptconvRun, NotEnoughMemory) {
  put("WEEKLY.APT", kOldApt);
  put("WEEKLY.DAT", weekly({record(0)}));
  host::FakeHost fake;
  aptconv::Options small;
  // One byte less than the input's 4 + 56 = 60.
  small.memory_limit = 59;
  Outcome o = run(fake, {"WEEKLY.DAT"}, small);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Not enough memory\n");
  // The limit is checked before the first read, so not even the header is read.
  EXPECT_EQ(fake.calls(Op::kRead), 0);
  EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT"}));
}

TEST_F(AptconvRun, LengthFailureComesBeforeNotEnoughMemory) {
  put("WEEKLY.DAT", weekly({record(0)}));
  host::FakeHost fake;
  fake.fail(Op::kFstat, 2, EIO);  // 1: the kind check at opening; 2: the length
  aptconv::Options none;
  // No memory allowed at all, so the second error is certain if the run gets past the length.
  // There is no WEEKLY.APT here and so no fstat for its permissions; that makes the length the
  // second fstat, where it is the third in the injection table.
  none.memory_limit = 0;
  Outcome o = run(fake, {"WEEKLY.DAT"}, none);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Error in reading .DAT file\n");
}

// Each failed host call of a run, with the message it must give. The run:
// open input, fstat (kind), open WEEKLY.APT (check), fstat (its permissions),
// close it, open the new file, fstat (length), seek to start, read header,
// then per record place seek/read mark/seek back/read or seek; seek output,
// write, close input, sync, close output, rename.
struct Injection {
  Op op;
  // Counts calls of this `op` alone, from 1, and not all host calls together.
  int nth;
  int error;
  // Without its line end, as it is also used in the test's name. The test adds the "\n".
  const char* message;
};

class AptconvInjection : public AptconvRun, public ::testing::WithParamInterface<Injection> {};

TEST_P(AptconvInjection, GivesItsMessageAndKeepsWeeklyApt) {
  const Injection& c = GetParam();
  // One record kept and one dropped (0x10000 sets the third byte of the mark), so a single run
  // passes through both the reading of a record and the seek over one.
  Bytes file = weekly({record(0), record(1, 0x10000)});
  put("WEEKLY.DAT", file);
  put("WEEKLY.APT", kOldApt);
  host::FakeHost fake;
  fake.fail(c.op, c.nth, c.error);
  Outcome o = run(fake, {"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, std::string(c.message) + "\n");
  // An earlier file must survive a failure at any of these steps, the final rename included, and
  // the listing below shows that the unfinished new file is gone.
  EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
  EXPECT_EQ(get("WEEKLY.DAT"), file);
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT"}));
}

// The numbers follow the order of calls described above Injection. A host call added to or removed
// from the run shifts the later entries of the same kind. The message goes by the step and not by
// the errno: ENOSPC gives the writing error at the write but "Disk I/O error" at the sync.
INSTANTIATE_TEST_SUITE_P(
    Calls, AptconvInjection,
    ::testing::Values(
        Injection{Op::kOpen, 1, ENOENT, "File not found"},
        Injection{Op::kOpen, 1, EACCES, "File not found"},
        Injection{Op::kFstat, 1, EIO, "File not found"},
        Injection{Op::kOpen, 2, EACCES, "Cannot create weekly.apt file"},
        Injection{Op::kOpen, 2, EISDIR, "Cannot create weekly.apt file"},
        Injection{Op::kOpen, 2, EROFS, "Cannot create weekly.apt file"},
        Injection{Op::kFstat, 3, EIO, "Error in reading .DAT file"},
        Injection{Op::kSeek, 1, EIO, "Error in reading .DAT file"},          // to the start
        Injection{Op::kRead, 1, EIO, "Error in reading .DAT file"},          // header
        Injection{Op::kSeek, 2, EIO, "Error in reading .DAT file"},          // to the mark
        Injection{Op::kRead, 2, EIO, "Error in reading .DAT file"},          // mark
        Injection{Op::kSeek, 3, EIO, "Error in reading .DAT file"},          // back
        Injection{Op::kRead, 3, EIO, "Error in reading .DAT file"},          // record
        Injection{Op::kSeek, 4, EIO, "Error in reading .DAT file"},          // to the next mark
        Injection{Op::kRead, 4, EIO, "Error in reading .DAT file"},          // mark
        Injection{Op::kSeek, 5, EIO, "Error in reading .DAT file"},          // back
        Injection{Op::kSeek, 6, EIO, "Error in reading .DAT file"},          // over the dropped
        Injection{Op::kSeek, 7, EIO, "Error in writing data to .APT file"},  // output start
        Injection{Op::kWrite, 1, ENOSPC, "Error in writing data to .APT file"},
        Injection{Op::kWrite, 1, EIO, "Error in writing data to .APT file"},
        Injection{Op::kSync, 1, EIO, "Disk I/O error"},
        Injection{Op::kSync, 1, ENOSPC, "Disk I/O error"},
        Injection{Op::kClose, 2, EIO, "Disk I/O error"},  // the input; 1 is the check's
        Injection{Op::kClose, 3, EIO, "Disk I/O error"},  // the output
        Injection{Op::kRename, 1, EIO, "Disk I/O error"}),
    [](const auto& info) {
      // Message and errno repeat, as in the seeks that all give the reading error with EIO, so the
      // index makes each name unique. strerrorname_np is a GNU extension that returns the symbol,
      // such as "EIO".
      return e2e::test_name(info.param.message) + "_" + strerrorname_np(info.param.error) + "_" +
             std::to_string(info.index);
    });

// The control for the table: the same files with no failure set. If this run failed by itself, the
// injected cases would prove nothing.
TEST_F(AptconvRun, TheInjectionRunConvertsWhenNothingFails) {
  Bytes file = weekly({record(0), record(1, 0x10000)});
  put("WEEKLY.DAT", file);
  put("WEEKLY.APT", kOldApt);
  host::FakeHost fake;
  Outcome o = run(fake, {"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kDone);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT"}));
}

// Every call of a run failed in turn, with and without an earlier WEEKLY.APT:
// the run either succeeds with the right result or gives exactly one of the
// messages, status 1, and leaves the directory as it was.
TEST_F(AptconvRun, EveryFailedCallLeavesTheDirectoryAsItWas) {
  // Whole outputs, so a run that printed two messages would match none of them.
  const std::set<std::string> messages = {
      "File not found\n",    "Cannot create weekly.apt file\n",      "Error in reading .DAT file\n",
      "Not enough memory\n", "Error in writing data to .APT file\n", "Disk I/O error\n"};
  Bytes file = weekly({record(0), record(1, 0x10000), record(2)});
  for (bool earlier : {true, false}) {
    put("WEEKLY.DAT", file);
    if (earlier) put("WEEKLY.APT", kOldApt);
    // Counts how often a run calls each operation, which sets how far the loop below goes.
    host::FakeHost clean;
    // ASSERT, because the counts of a run that stopped early would leave later calls untested.
    ASSERT_EQ(run(clean, {"WEEKLY.DAT"}).status, 0);
    for (Op op : {Op::kOpen, Op::kFstat, Op::kSeek, Op::kRead, Op::kWrite, Op::kSync, Op::kClose,
                  Op::kRename, Op::kUnlink}) {
      // Goes one past the count, so an operation that the clean run never called still gets one
      // round.
      for (int nth = 1; nth <= clean.calls(op) + 1; ++nth) {
        // A round that succeeds leaves a converted WEEKLY.APT, so the starting state is restored
        // each time. Removing a file that is not there is no error for fs::remove.
        if (earlier)
          put("WEEKLY.APT", kOldApt);
        else
          fs::remove("WEEKLY.APT");
        host::FakeHost fake;
        fake.fail(op, nth, EIO);
        Outcome o = run(fake, {"WEEKLY.DAT"});
        SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(op) << " call " << nth
                                          << (earlier ? " earlier" : " none"));
        std::set<std::string> expected_names = {"WEEKLY.DAT"};
        // Some failures may be ones that the run can do without, so success is allowed, but then
        // the result must be complete and the output just the usual message.
        if (o.status == 0) {
          EXPECT_EQ(o.out, kDone);
          EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
          expected_names.insert("WEEKLY.APT");
        } else {
          EXPECT_EQ(o.status, 1);
          EXPECT_EQ(messages.count(o.out), 1u) << o.out;
          if (earlier) {
            EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
            expected_names.insert("WEEKLY.APT");
          }
        }
        // Also catches a temporary file left behind, whichever way the run ended.
        EXPECT_EQ(listing(), expected_names);
      }
    }
  }
}

TEST_F(AptconvRun, CreatedFileModeFollowsTheUmask) {
  put("WEEKLY.DAT", weekly({record(0)}));
  // The umask belongs to the whole process, so it is restored straight after the run, before an
  // assertion can leave the test. A mode of 0666 less 022 gives 0644.
  mode_t old = ::umask(022);
  Outcome o = run({"WEEKLY.DAT"});
  ::umask(old);
  ASSERT_EQ(o.status, 0);
  struct stat st;
  ASSERT_EQ(::stat("WEEKLY.APT", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// --- Leftovers of killed runs ----------------------------------------------------

// A process that has made the replacement of WEEKLY.APT and is then killed
// with SIGKILL, as kill -9 does: its file stays behind. Returns its pid.
pid_t killed_while_writing() {
  pid_t pid = ::fork();
  // The child leaves through _exit or the signal, so it never returns into GoogleTest and runs
  // none of the parent's exit handlers. It uses the real system host, as a separate run would.
  if (pid == 0) {
    host::Result<host::File> out = host::system_host().create_replacement("WEEKLY.APT");
    if (!out.ok()) ::_exit(1);
    (void)host::system_host().write(out.value, "partial", 7);
    ::raise(SIGKILL);
    ::_exit(2);
  }
  // Waiting also reaps the child. Until then its pid would still exist as a zombie, and the next
  // run could take its file for that of a running process.
  int status = 0;
  // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return pid;
}

// Process id, then a number: pid 4321 and n = 0 give ".WEEKLY.APT.4321.0.tmp". The leading dot
// does not hide it from listing().
std::string leftover_name(pid_t pid, int n) {
  return ".WEEKLY.APT." + std::to_string(pid) + "." + std::to_string(n) + ".tmp";
}

TEST_F(AptconvRun, TheNextRunRemovesWhatAKilledRunLeft) {
  Bytes file = weekly({record(0), record(1)});
  put("WEEKLY.DAT", file);
  put("WEEKLY.APT", kOldApt);
  const pid_t killed = killed_while_writing();
  // Makes sure that the leftover is really there; otherwise its absence after the run would show
  // nothing.
  ASSERT_EQ(listing(),
            (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT", leftover_name(killed, 0)}));
  Outcome o = run({"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kDone);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT"}));
}

TEST_F(AptconvRun, AFailedRunRemovesWhatAKilledRunLeftToo) {
  // Too short for a header, so the run fails while reading. The leftover must be cleared all the
  // same.
  put("WEEKLY.DAT", "abc");
  const pid_t killed = killed_while_writing();
  Outcome o = run({"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Error in reading .DAT file\n");
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
  EXPECT_FALSE(fs::exists(leftover_name(killed, 0)));
}

TEST_F(AptconvRun, TheFilesOfARunStillGoingAndOtherNamesStay) {
  // A process that is still there, waiting on a pipe until the test ends.
  int pipe_ends[2];
  // The child blocks in read until every copy of the write end is closed. It therefore closes its
  // own copy first, and the parent holds the other one until the run is over.
  ASSERT_EQ(::pipe(pipe_ends), 0);
  pid_t running = ::fork();
  if (running == 0) {
    char c;
    ::close(pipe_ends[1]);
    (void)::read(pipe_ends[0], &c, 1);
    ::_exit(0);
  }
  ::close(pipe_ends[0]);
  // Makes one real leftover as well, so that the run has something to remove while it spares the
  // rest.
  const pid_t killed = killed_while_writing();
  // The first two belong to processes that still exist, the child and the test itself. The others
  // carry the dead pid but differ from the pattern: no number, an 'x' before the pid, another
  // file's name, and something after ".tmp".
  const std::set<std::string> others = {leftover_name(running, 0),
                                        leftover_name(::getpid(), 7),
                                        ".WEEKLY.APT." + std::to_string(killed) + ".tmp",
                                        ".WEEKLY.APT.x" + std::to_string(killed) + ".0.tmp",
                                        ".WEEKLY.DAT." + std::to_string(killed) + ".0.tmp",
                                        ".WEEKLY.APT." + std::to_string(killed) + ".0.tmp.bak"};
  for (const std::string& name : others) put(name, "other");
  put("WEEKLY.DAT", weekly({record(0)}));
  Outcome o = run({"WEEKLY.DAT"});
  ::close(pipe_ends[1]);
  int status = 0;
  // With the write end closed the child reads the end of the pipe and exits. This happens after
  // the run, since its file is to be kept because the process is still there.
  EXPECT_EQ(::waitpid(running, &status, 0), running);
  EXPECT_EQ(o.status, 0);
  // leftover_name(killed, 0) is left out on purpose: the comparison requires that this one file is
  // gone and that all the others stayed.
  std::set<std::string> expected = others;
  expected.insert({"WEEKLY.APT", "WEEKLY.DAT"});
  EXPECT_EQ(listing(), expected);
}

}  // namespace
