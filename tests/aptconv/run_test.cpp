// APTCONV's run, in-process, in a private current directory, with
// the host's calls failed one at a time.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "aptconv/aptconv.h"
#include "host/posix/fake_os.h"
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

const std::string kDone = "Conversion done: weekly.apt created\n";
const std::string kPrompt = "Enter weekly.dat file : ";
const Bytes kOldApt = "earlier WEEKLY.APT, not to be touched";

// Runs each test in a fresh current directory.
class AptconvRun : public ::testing::Test {
 protected:
  static void put(const std::string& name, const Bytes& contents) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  static Bytes get(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The names in the current directory.
  static std::set<std::string> listing() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
  }

  struct Outcome {
    int status;
    std::string out;
  };
  static Outcome run(host::posix::FakeOs& fake, const std::vector<std::string>& args,
                     const aptconv::Options& options = {}) {
    int status = aptconv::run(fake, args, options);
    return {status, fake.output()};
  }
  static Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    host::posix::FakeOs fake;
    fake.set_input(input);
    return run(fake, args);
  }

  e2e::WorkingDirectory work_;
  const fs::path dir_ = work_.path();
};

// --- Success ------------------------------------------------------------------

TEST_F(AptconvRun, ConvertsTheNamedFile) {
  Bytes file = weekly({record(0), record(1, 0x200), record(2)});
  put("WEEKLY.DAT", file);
  Outcome o = run({"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kDone);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
  EXPECT_EQ(get("WEEKLY.APT").size(), 4u + 56u * 2);
  EXPECT_EQ(get("WEEKLY.DAT"), file);  // the input is only read
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT"}));
}

TEST_F(AptconvRun, ReplacesAnEarlierWeeklyApt) {
  put("WEEKLY.APT", Bytes(5000, 'o'));
  Bytes file = weekly({record(3)});
  put("weekly.dat", file);
  Outcome o = run({"weekly.dat"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kDone);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "weekly.dat"}));
}

TEST_F(AptconvRun, HeaderOnlyAndAllDropped) {
  for (const Bytes& file :
       {header(), header() + Bytes(51, 'x'), weekly({record(0, 1), record(1, 0x1000000)})}) {
    put("WEEKLY.DAT", file);
    Outcome o = run({"WEEKLY.DAT"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, kDone);
    EXPECT_EQ(get("WEEKLY.APT"), header());
  }
}

TEST_F(AptconvRun, WritesWeeklyAptInTheCurrentDirectoryWhenTheInputIsElsewhere) {
  fs::create_directory("data");
  Bytes file = weekly({record(4)});
  put("data/Weekly.Dat", file);
  Outcome o = run({"data/Weekly.Dat"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
  EXPECT_FALSE(fs::exists("data/WEEKLY.APT"));
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "data"}));

  // An absolute name, from another directory.
  fs::remove("WEEKLY.APT");
  fs::create_directory("out");
  fs::current_path("out");
  o = run({(dir_ / "data" / "Weekly.Dat").string()});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
  fs::current_path(dir_);
  EXPECT_FALSE(fs::exists("WEEKLY.APT"));
}

TEST_F(AptconvRun, BackslashNameIsOpenedAsTyped) {
  // The name check takes '\\' as a separator; the host opens the name as it
  // is, a file whose name holds a backslash.
  Bytes file = weekly({record(5)});
  put("old\\WEEKLY.DAT", file);
  Outcome o = run({"old\\WEEKLY.DAT"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
}

TEST_F(AptconvRun, ALongNameIsAccepted) {
  std::string deep = "a-directory-with-a-rather-long-name/and-another-one";
  fs::create_directories(deep);
  std::string name = deep + "/WEEKLY.DAT";
  ASSERT_GT(name.size(), 39u);
  Bytes file = weekly({record(6)});
  put(name, file);
  Outcome o = run({name});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kDone);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
}

// --- The prompt -----------------------------------------------------------------

TEST_F(AptconvRun, PromptsWithoutAnArgument) {
  Bytes file = weekly({record(0)});
  put("WEEKLY.DAT", file);
  Outcome o = run({}, "WEEKLY.DAT\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kPrompt + kDone);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
}

TEST_F(AptconvRun, PromptsAndIgnoresTwoOrMoreArguments) {
  put("WEEKLY.DAT", weekly({record(0)}));
  Outcome o = run({"nothing", "WEEKLY.DAT"}, "WEEKLY.DAT\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kPrompt + kDone);
  o = run({"WEEKLY.DAT", "WEEKLY.DAT", "x"}, "nope\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPrompt + "This is not weekly.dat file\n");
}

TEST_F(AptconvRun, AnswerLineEnds) {
  put("WEEKLY.DAT", weekly({record(0)}));
  for (const char* input : {"WEEKLY.DAT\r\n", "WEEKLY.DAT", "WEEKLY.DAT\nmore\n"}) {
    Outcome o = run({}, input);
    EXPECT_EQ(o.status, 0) << input;
    EXPECT_EQ(o.out, kPrompt + kDone);
  }
}

TEST_F(AptconvRun, EmptyAnswerEndsWithStatus0AndTouchesNothing) {
  put("WEEKLY.DAT", weekly({record(0)}));
  for (const char* input : {"\n", "\r\n"}) {
    host::posix::FakeOs fake;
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
  host::posix::FakeOs fake;
  fake.set_input("");
  Outcome o = run(fake, {});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPrompt);
  EXPECT_EQ(fake.calls(Op::kOpen), 0);
  // A failing standard input reads as its end.
  host::posix::FakeOs broken;
  broken.fail(Op::kConsoleRead, 1, EIO);
  o = run(broken, {});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPrompt);
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

TEST_F(AptconvRun, BlanksAreNotAnEmptyAnswer) {
  Outcome o = run({}, "   \n");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, kPrompt + "This is not weekly.dat file\n");
}

TEST_F(AptconvRun, TheAnswerEndsAtANulByte) {
  // The name is a C string: a NUL byte ends it.
  put("WEEKLY.DAT", weekly({record(0)}));
  Outcome o = run({}, std::string("WEEKLY.DAT\0junk\n", 16));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kPrompt + kDone);
  o = run({}, std::string("\0WEEKLY.DAT\n", 12));
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, kPrompt);
}

TEST_F(AptconvRun, AnEmptyArgumentIsAName) {
  Outcome o = run({""});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "This is not weekly.dat file\n");
}

// --- Errors before the reading ------------------------------------------------------

TEST_F(AptconvRun, NameCheckFailsBeforeAnythingIsOpened) {
  put("OTHER.DAT", weekly({record(0)}));
  put("WEEKLY.APT", kOldApt);
  for (const char* name : {"OTHER.DAT", "A:WEEKLY.DAT", "WEEKLY.DAT ", "WEEKLY.DA", "C:\\OLD\\"}) {
    host::posix::FakeOs fake;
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
  EXPECT_TRUE(listing().empty());

  put("WEEKLY.APT", kOldApt);
  o = run({"elsewhere/WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "File not found\n");
  EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT"}));
}

TEST_F(AptconvRun, AnyOpenFailureIsFileNotFound) {
  put("WEEKLY.DAT", weekly({record(0)}));
  for (int error : {EACCES, EIO, EMFILE, ELOOP}) {
    host::posix::FakeOs fake;
    fake.fail(Op::kOpen, 1, error);
    Outcome o = run(fake, {"WEEKLY.DAT"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "File not found\n");
    EXPECT_EQ(fake.calls(Op::kOpen), 1);
  }
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

TEST_F(AptconvRun, ADirectoryIsNotAFileToOpen) {
  fs::create_directory("WEEKLY.DAT");
  Outcome o = run({"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "File not found\n");
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

TEST_F(AptconvRun, UncreatableWeeklyAptWhateverTheInputHolds) {
  fs::create_directory("WEEKLY.APT");
  for (const Bytes& file : {Bytes(), Bytes("ab"), weekly({record(0)})}) {
    put("WEEKLY.DAT", file);
    host::posix::FakeOs fake;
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
  put("WEEKLY.DAT", "xy");  // would be a read error
  put("WEEKLY.APT", kOldApt);
  host::posix::FakeOs fake;
  fake.fail(Op::kOpen, 2, EACCES);  // WEEKLY.APT may not be written
  Outcome o = run(fake, {"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Cannot create weekly.apt file\n");
  EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
}

TEST_F(AptconvRun, NoNewFilePossibleAndNoWeeklyAptIsCannotCreate) {
  put("WEEKLY.DAT", weekly({record(0)}));
  host::posix::FakeOs fake;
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
  host::posix::FakeOs fake;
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
  ASSERT_EQ(::chmod("WEEKLY.APT", 0640), 0);
  Outcome o = run({"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(get("WEEKLY.APT"), expected_apt(file));
  struct stat st;
  ASSERT_EQ(::stat("WEEKLY.APT", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// --- Errors from the reading on -----------------------------------------------------

TEST_F(AptconvRun, ReadErrorsKeepAnEarlierWeeklyApt) {
  put("WEEKLY.APT", kOldApt);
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
  put("WEEKLY.DAT", "abc");
  Outcome o = run({"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Error in reading .DAT file\n");
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.DAT"}));
}

TEST_F(AptconvRun, NotEnoughMemory) {
  put("WEEKLY.APT", kOldApt);
  put("WEEKLY.DAT", weekly({record(0)}));
  host::posix::FakeOs fake;
  aptconv::Options small;
  small.memory_limit = 59;
  Outcome o = run(fake, {"WEEKLY.DAT"}, small);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Not enough memory\n");
  EXPECT_EQ(fake.calls(Op::kRead), 0);
  EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT"}));
}

TEST_F(AptconvRun, LengthFailureComesBeforeNotEnoughMemory) {
  put("WEEKLY.DAT", weekly({record(0)}));
  host::posix::FakeOs fake;
  fake.fail(Op::kFstat, 2, EIO);  // 1: the kind check at opening; 2: the length
  aptconv::Options none;
  none.memory_limit = 0;
  Outcome o = run(fake, {"WEEKLY.DAT"}, none);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Error in reading .DAT file\n");
}

// Each failed host call of a run, with the message it must give. The run:
// open input, fstat (kind), open WEEKLY.APT (check), fstat (its permissions),
// close it, open the new
// file, fstat (length), seek to start, read header, then per record place
// seek/read mark/seek back/read or seek; seek output, write, sync, close
// output, close input, rename.
struct Injection {
  Op op;
  int nth;
  int error;
  const char* message;
};

class AptconvInjection : public AptconvRun, public ::testing::WithParamInterface<Injection> {};

TEST_P(AptconvInjection, GivesItsMessageAndKeepsWeeklyApt) {
  const Injection& c = GetParam();
  Bytes file = weekly({record(0), record(1, 0x10000)});
  put("WEEKLY.DAT", file);
  put("WEEKLY.APT", kOldApt);
  host::posix::FakeOs fake;
  fake.fail(c.op, c.nth, c.error);
  Outcome o = run(fake, {"WEEKLY.DAT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, std::string(c.message) + "\n");
  EXPECT_EQ(get("WEEKLY.APT"), kOldApt);
  EXPECT_EQ(get("WEEKLY.DAT"), file);
  EXPECT_EQ(listing(), (std::set<std::string>{"WEEKLY.APT", "WEEKLY.DAT"}));
}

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
        Injection{Op::kClose, 2, EIO, "Disk I/O error"},  // 1 is the check's
        Injection{Op::kClose, 3, EIO, "Disk I/O error"},  // the input
        Injection{Op::kRename, 1, EIO, "Disk I/O error"}));

TEST_F(AptconvRun, TheInjectionTableMatchesTheCallsOfARun) {
  put("WEEKLY.DAT", weekly({record(0), record(1, 0x10000)}));
  put("WEEKLY.APT", kOldApt);
  host::posix::FakeOs fake;
  Outcome o = run(fake, {"WEEKLY.DAT"});
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(fake.calls(Op::kOpen), 3);
  EXPECT_EQ(fake.calls(Op::kFstat), 3);
  EXPECT_EQ(fake.calls(Op::kSeek), 7);
  EXPECT_EQ(fake.calls(Op::kRead), 4);
  EXPECT_EQ(fake.calls(Op::kWrite), 1);
  EXPECT_EQ(fake.calls(Op::kSync), 1);
  EXPECT_EQ(fake.calls(Op::kClose), 3);
  EXPECT_EQ(fake.calls(Op::kRename), 1);
  EXPECT_EQ(fake.calls(Op::kUnlink), 0);
}

// Every call of a run failed in turn, with and without an earlier WEEKLY.APT:
// the run either succeeds with the right result or gives exactly one of the
// messages, status 1, and leaves the directory as it was.
TEST_F(AptconvRun, EveryFailedCallLeavesTheDirectoryAsItWas) {
  const std::set<std::string> messages = {
      "File not found\n",    "Cannot create weekly.apt file\n",      "Error in reading .DAT file\n",
      "Not enough memory\n", "Error in writing data to .APT file\n", "Disk I/O error\n"};
  Bytes file = weekly({record(0), record(1, 0x10000), record(2)});
  for (bool earlier : {true, false}) {
    put("WEEKLY.DAT", file);
    if (earlier) put("WEEKLY.APT", kOldApt);
    host::posix::FakeOs clean;
    ASSERT_EQ(run(clean, {"WEEKLY.DAT"}).status, 0);
    for (Op op : {Op::kOpen, Op::kFstat, Op::kSeek, Op::kRead, Op::kWrite, Op::kSync, Op::kClose,
                  Op::kRename, Op::kUnlink}) {
      for (int nth = 1; nth <= clean.calls(op) + 1; ++nth) {
        if (earlier)
          put("WEEKLY.APT", kOldApt);
        else
          fs::remove("WEEKLY.APT");
        host::posix::FakeOs fake;
        fake.fail(op, nth, EIO);
        Outcome o = run(fake, {"WEEKLY.DAT"});
        SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(op) << " call " << nth
                                          << (earlier ? " earlier" : " none"));
        std::set<std::string> expected_names = {"WEEKLY.DAT"};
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
        EXPECT_EQ(listing(), expected_names);
      }
    }
  }
}

TEST_F(AptconvRun, CreatedFileModeFollowsTheUmask) {
  put("WEEKLY.DAT", weekly({record(0)}));
  mode_t old = ::umask(022);
  Outcome o = run({"WEEKLY.DAT"});
  ::umask(old);
  ASSERT_EQ(o.status, 0);
  struct stat st;
  ASSERT_EQ(::stat("WEEKLY.APT", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
