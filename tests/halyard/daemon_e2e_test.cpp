// The resident for real: `halyard` started in a private directory, its
// services reached by real clients over the socket and the shared segment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "binding/binding.h"
#include "binding/core_services.h"
#include "binding/posix/link/host_link.h"
#include "binding/posix/link/wire.h"
#include "protocol/layout.h"
#include "tests/support/e2e.h"

namespace {

using e2e::PrivateResident;
using e2e::RunOptions;
using e2e::TempDir;

std::string client() {
  return e2e::bin("halyard_test_client");
}

TEST(HalyardCommand, StartStopAndTheirMessages) {
  TempDir home;
  // The directory r does not exist yet, so the first start has to create it; the mode check below
  // therefore sees what the resident chose and not what the test made.
  e2e::Env env = {{"HALYARD_DIR", home.file("r")}};
  // Each call is a separate halyard process with the same environment, so the verbs share nothing
  // but what the resident left in the directory.
  auto halyard = [&](const std::string& verb) {
    return e2e::run({e2e::bin("halyard"), verb}, RunOptions{.env = env});
  };
  e2e::RunResult first = halyard("start");
  EXPECT_EQ(first.status, 0);
  std::string pid;
  // Read straight after start returns, with no polling: start must not return before the pid file
  // is written, or the expected message would hold an empty pid.
  std::ifstream(home.file("r/pid")) >> pid;
  EXPECT_EQ(first.out, "Halyard is loaded in " + home.file("r") + " (pid " + pid + ").\n");
  struct stat st;
  ASSERT_EQ(stat(home.file("r").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  e2e::RunResult again = halyard("start");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "Halyard is already loaded.\n");

  EXPECT_EQ(halyard("stop").status, 0);
  EXPECT_FALSE(home.exists("r/socket"));
  EXPECT_FALSE(home.exists("r/pid"));
  // Without a resident each of these verbs answers alike, on standard output and with status 1.
  // Status 2 is kept for bad usage, as the next test shows.
  for (const char* verb : {"stop", "status", "slots", "trace", "played"}) {
    e2e::RunResult none = halyard(verb);
    EXPECT_EQ(none.status, 1) << verb;
    EXPECT_EQ(none.out, "Halyard is not loaded.\n") << verb;
  }
}

// Every row is refused before anything is loaded: status 2, nothing on standard output, and one
// complaint on standard error that quotes the offending word as typed.
TEST(HalyardCommand, BadUsageNamesTheWordItDidNotUnderstand) {
  TempDir home;
  RunOptions options{.env = {{"HALYARD_DIR", home.file("r")}}};
  struct Case {
    std::vector<std::string> args;
    std::string complaint;  // then a pointer to --help; none without arguments: the usage
  };
  // The rows fix some finer rules. Two options that exclude each other are named in the order
  // given; -1 after an option that takes a value is read as that value and not as an option;
  // --played-record is not accepted as a short form of --played-records; and zero sessions is a
  // bad value.
  const Case cases[] = {
      {{}, ""},
      {{"bogus"}, "unknown command bogus"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"slots", "--jsn"}, "unknown option --jsn"},
      {{"slots", "--xml"}, "unknown option --xml"},
      {{"slots", "--json", "--all"}, "--json and --all cannot be combined"},
      {{"slots", "--all", "--json"}, "--all and --json cannot be combined"},
      {{"played", "--hex", "now"}, "unexpected argument now"},
      {{"stop", "now"}, "unexpected argument now"},
      {{"start", "--fail", "FileRead"}, "bad value for --fail: FileRead"},
      {{"start", "--store-bytes", "x"}, "bad value for --store-bytes: x"},
      {{"serve", "--max-sessions", "0"}, "bad value for --max-sessions: 0"},
      {{"start", "--played-bytes"}, "--played-bytes needs a value"},
      {{"start", "--trace", "--trace-records", "-1"}, "bad value for --trace-records: -1"},
      {{"start", "--played-record", "5"}, "unknown option --played-record"},
  };
  for (const Case& c : cases) {
    // The row is const, so its arguments are copied before the program's path goes in front. The
    // row without arguments leaves just the path, which must bring up the usage text.
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), e2e::bin("halyard"));
    e2e::RunResult result = e2e::run(argv, options);
    EXPECT_EQ(result.status, 2) << c.complaint;
    EXPECT_EQ(result.out, "") << c.complaint;
    // An empty complaint marks the row that expects the usage. Only its beginning is compared,
    // since rfind with position 0 can match nowhere but at the start; the other rows compare
    // standard error whole.
    if (c.complaint.empty())
      EXPECT_EQ(result.err.rfind("Usage: halyard", 0), 0u) << result.err;
    else
      EXPECT_EQ(result.err, "halyard: " + c.complaint + "\nTry 'halyard --help' for more.\n");
  }
  // Several rows are start commands with one bad option. A socket here would mean that one of them
  // loaded a resident before its options were checked.
  EXPECT_FALSE(home.exists("r/socket"));
}

// A second start or serve against a resident started with these options.
const std::vector<std::string> kEveryOption = {"--store-bytes",
                                               "4000",
                                               "--trace",
                                               "--fail",
                                               "FileRead:2:31",
                                               "--max-sessions",
                                               "9",
                                               "--trace-records",
                                               "50",
                                               "--played-records",
                                               "7",
                                               "--fail",
                                               "MacroRun:1:5",
                                               "--played-bytes",
                                               "300"};

// Takes the options by value, so the verb goes in front of a copy and kEveryOption can serve both
// as the resident's own options and in the table.
std::vector<std::string> with_verb(const std::string& verb, std::vector<std::string> options) {
  options.insert(options.begin(), verb);
  return options;
}

// Runs start and serve against two living residents, one with every option set and one with none,
// and checks that the answer lists exactly the given options whose running value differs. Any
// difference turns the status from 0 to 1.
TEST(HalyardCommand, ASecondStartSaysWhichOfItsOptionsTheRunningResidentHoldsOtherwise) {
  PrivateResident tuned(kEveryOption);
  PrivateResident plain;
  // The rows refer to the residents and do not own them, so tuned and plain are declared before
  // the table and outlive it.
  struct Case {
    const PrivateResident& running;
    std::vector<std::string> args;
    int status;
    std::string differences;  // after "Halyard is already loaded."
  };
  // Fail rules are compared as a whole set, whatever their order: 78:1:5 equals MacroRun:1:5, but
  // FileRead:2:31 alone differs from the two rules running. Differences come in a fixed order, so
  // --max-sessions is reported before --played-records although typed after it. The last row gives
  // plain the default values in full and so finds no difference.
  const Case cases[] = {
      {tuned, {"start"}, 0, ""},
      {tuned, with_verb("start", kEveryOption), 0, ""},
      // The same options in another order, a service by its number.
      {tuned,
       {"start", "--fail", "78:1:5", "--played-bytes", "300", "--store-bytes", "4000", "--fail",
        "FileRead:2:31", "--trace", "--max-sessions", "9"},
       0,
       ""},
      // Only what is given is compared.
      {tuned, {"start", "--played-records", "7"}, 0, ""},
      {tuned, {"start", "--store-bytes", "100"}, 1, "running with --store-bytes 4000, not 100\n"},
      {tuned,
       {"serve", "--trace-records", "50", "--played-records", "8", "--max-sessions", "1"},
       1,
       "running with --max-sessions 9, not 1\nrunning with --played-records 7, not 8\n"},
      {tuned,
       {"start", "--fail", "FileRead:2:31"},
       1,
       "running with --fail FileRead:2:31 --fail MacroRun:1:5\n"},
      {plain, {"start", "--trace"}, 1, "running without --trace\n"},
      {plain, {"start", "--fail", "FileOpen:1:2"}, 1, "running without --fail\n"},
      {plain,
       {"start", "--store-bytes", "65535", "--played-bytes", "1048576", "--trace-records", "100000",
        "--played-records", "20000", "--max-sessions", "256"},
       0,
       ""},
  };
  for (const Case& c : cases) {
    // These commands go to a resident that is already running, so a serve returns at once here; if
    // it loaded a second resident instead, it would stay in the foreground and hold up the test.
    e2e::RunResult again = c.running.halyard(c.args);
    EXPECT_EQ(again.status, c.status) << c.differences;
    EXPECT_EQ(again.out, "Halyard is already loaded.\n" + c.differences);
  }
  // Neither was replaced nor changed by the attempts.
  EXPECT_NE(tuned.halyard({"status"}).out.find("\nstore 0 of 4000 bytes"), std::string::npos);
  // An answered find shows that plain still serves after the attempts to start it with other
  // options.
  EXPECT_EQ(plain.run({client(), "find"}).out, "find ax=1\n");
}

// A resident whose directory was opened to others after it loaded: status
// says why it is not reached, and stop says so too but stops it still.
TEST(HalyardDirectory, ADirectoryOpenedToOthersIsNamedAndItsResidentCanStillBeStopped) {
  TempDir home;
  const std::string dir = home.file("r");
  RunOptions options{.env = {{"HALYARD_DIR", dir}}};
  ASSERT_EQ(e2e::run({e2e::bin("halyard"), "start"}, options).status, 0);
  // Mode 0750 lets the group read and enter but not write. That is enough for status to refuse,
  // while stop still unloads the resident and shows the complaint through status 1 and standard
  // error.
  ASSERT_EQ(chmod(dir.c_str(), 0750), 0);
  // One text serves both commands and both modes: the complaint names the directory and the rule
  // it breaks, not the mode that was found.
  const std::string reason = "halyard: " + dir + " is not safe: it must be a directory of yours " +
                             "that only you can enter\n";
  e2e::RunResult status = e2e::run({e2e::bin("halyard"), "status"}, options);
  EXPECT_EQ(status.status, 1);
  EXPECT_EQ(status.out, "");
  EXPECT_EQ(status.err, reason);
  e2e::RunResult stopped = e2e::run({e2e::bin("halyard"), "stop"}, options);
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.out, "Halyard unloaded.\n");
  EXPECT_EQ(stopped.err, reason);
  EXPECT_FALSE(home.exists("r/socket"));
  EXPECT_FALSE(home.exists("r/pid"));
  // One that others may write in is not reached even by a stop.
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  ASSERT_EQ(e2e::run({e2e::bin("halyard"), "start"}, options).status, 0);
  // Mode 0770 adds write permission for the group, and with it stop changes from complaining but
  // unloading to leaving the resident alone. The socket is still there afterwards.
  ASSERT_EQ(chmod(dir.c_str(), 0770), 0);
  stopped = e2e::run({e2e::bin("halyard"), "stop"}, options);
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.out, "");
  EXPECT_EQ(stopped.err, reason);
  EXPECT_TRUE(home.exists("r/socket"));
  // With the mode back at 0700 the last stop reaches the resident and returns 0. Without this step
  // the resident of the second start would outlive the test.
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
  EXPECT_EQ(e2e::run({e2e::bin("halyard"), "stop"}, options).status, 0);
}

// HALYARD_DIR names the directory from wherever halyard runs: a relative
// name is taken from the current directory, and missing parents are made,
// as closed as the directory itself.
TEST(HalyardDirectory, ARelativeNameAndMissingParentsAreMadeFromTheCurrentDirectory) {
  TempDir home;
  // The relative name has meaning only together with cwd, so start and the final stop use the same
  // options and resolve to the same place. The message of start must already show the absolute
  // name.
  RunOptions options{.cwd = home.path(), .env = {{"HALYARD_DIR", "run/deep/r"}}};
  e2e::RunResult started = e2e::run({e2e::bin("halyard"), "start"}, options);
  ASSERT_EQ(started.status, 0) << started.err;
  // The pid is not known here, so the message is compared up to the opening of its pid part; a
  // match at position 0 means that it begins this way.
  EXPECT_EQ(started.out.rfind("Halyard is loaded in " + home.file("run/deep/r") + " (pid ", 0), 0u)
      << started.out;
  // All three levels are checked, because a parent made with wider permissions would leave the
  // path to the directory open even when the last level is closed.
  for (const char* made : {"run", "run/deep", "run/deep/r"}) {
    struct stat st;
    ASSERT_EQ(stat(home.file(made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
  }
  // A client elsewhere with the same absolute name finds it.
  EXPECT_EQ(e2e::run({e2e::bin("halyard"), "status"},
                     RunOptions{.env = {{"HALYARD_DIR", home.file("run/deep/r")}}})
                .status,
            0);
  EXPECT_EQ(e2e::run({e2e::bin("halyard"), "stop"}, options).out, "Halyard unloaded.\n");
}

// A resident without --trace has no calls to show. The command says so and returns 1, so that an
// empty trace cannot be mistaken for a resident that nobody called.
TEST(HalyardCommand, TraceOfAResidentStartedWithoutTraceSaysSo) {
  PrivateResident r;
  e2e::RunResult trace = r.halyard({"trace"});
  EXPECT_EQ(trace.status, 1);
  EXPECT_EQ(trace.out,
            "Halyard was started without --trace: it records no calls (halyard start --trace "
            "does).\n");
}

TEST(HalyardDirectory, UnsafeDirectoryIsRefusedByResidentAndClients) {
  TempDir home;
  ASSERT_EQ(mkdir(home.file("open").c_str(), 0755), 0);
  RunOptions options{.env = {{"HALYARD_DIR", home.file("open")}}};
  e2e::RunResult started = e2e::run({e2e::bin("halyard"), "start"}, options);
  EXPECT_EQ(started.status, 1);
  EXPECT_NE(started.err.find("not safe"), std::string::npos);
  // The refusal has to come before the socket is made: nothing may be left in a directory that
  // others can enter.
  EXPECT_FALSE(home.exists("open/socket"));

  // The client makes its own check of the directory, but reports it in the same words as a missing
  // resident and not with the reason that halyard start gives.
  e2e::RunResult played = e2e::run({e2e::bin("keyplay"), "x"}, options);
  EXPECT_EQ(played.status, 1);
  EXPECT_EQ(played.out, "Halyard must be loaded.\n");
}

// The resident is alive throughout, so the mode alone makes keyplay answer as if none were loaded.
TEST(HalyardDirectory, ClientTreatsALooseDirectoryOfALiveResidentAsNotLoaded) {
  PrivateResident r;
  ASSERT_EQ(chmod(r.dir().c_str(), 0750), 0);
  e2e::RunResult played = r.run({e2e::bin("keyplay"), "x"});
  EXPECT_EQ(played.out, "Halyard must be loaded.\n");
  EXPECT_EQ(played.status, 1);
  // The resident goes on running after the check, so the directory is closed to others again; with
  // mode 0750 even a successful stop would end with status 1.
  ASSERT_EQ(chmod(r.dir().c_str(), 0700), 0);
}

TEST(HalyardDirectory, AResidentThatNeverAnswersReadsAsNotLoaded) {
  // Something listens on the socket but never takes the call.
  TempDir home;
  std::string dir = home.file("r");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::string path = dir + "/socket";
  // The address was zeroed and one byte is held back, so the copied path stays terminated; strncpy
  // itself adds no zero when the source fills the room.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
  // The kernel completes connections into the backlog without any accept, so keyplay does connect
  // and then waits for an answer that does not come. It has to give up by itself for the test to
  // go on.
  ASSERT_EQ(listen(listener, 4), 0);
  e2e::RunResult played =
      e2e::run({e2e::bin("keyplay"), "x"}, RunOptions{.env = {{"HALYARD_DIR", dir}}});
  EXPECT_EQ(played.status, 1);
  EXPECT_EQ(played.out, "Halyard must be loaded.\n");
  close(listener);
}

TEST(HalyardPeers, APeerOfAnotherUserIsTold) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to become another user";
  // An abstract socket name: no file permissions stand in the way.
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::string name = "halyard-peer-test-" + std::to_string(getpid());
  // The name starts one byte in, because a leading zero byte is what marks an abstract address on
  // Linux.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // The length covers the family, the leading zero and the name, and no more. In an abstract
  // address every byte within the length belongs to the name, so passing the whole structure would
  // add trailing zeros to it.
  socklen_t length =
      static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  // Forks a client that connects, as this user or as another, and returns what peer_is_same_user
  // says of the accepted end. The child then blocks in its read until the parent closes that end.
  auto peer_of = [&](bool other_user) {
    pid_t pid = fork();
    if (pid == 0) {
      // The user is changed before connecting, so the connection is made under the other identity
      // from the start. Only root can do this, hence the skip at the top of the test.
      if (other_user && setuid(65534) != 0) _exit(2);
      int sock = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(sock, reinterpret_cast<struct sockaddr*>(&address), length) != 0) _exit(3);
      char c;
      ssize_t ignored = read(sock, &c, 1);  // held open until the test is done
      (void)ignored;
      _exit(0);
    }
    int accepted = accept(listener, nullptr, nullptr);
    bool same = host::posix::wire::peer_is_same_user(host::posix::system_os(), accepted);
    // Closed before the wait: the child ends when its read sees this end go, so waiting first
    // would leave both processes waiting for each other.
    close(accepted);
    waitpid(pid, nullptr, 0);
    return same;
  };
  EXPECT_TRUE(peer_of(false));
  EXPECT_FALSE(peer_of(true));
  close(listener);
}

// Gives 0 when the file is missing or holds no number. A caller that means to send a signal must
// check for that first, since kill with pid 0 reaches the caller's whole process group.
pid_t resident_pid(const PrivateResident& r) {
  std::ifstream file(r.dir() + "/pid");
  pid_t pid = 0;
  file >> pid;
  return pid;
}

// A program that calls a service although no resident was found learns it
// from the binding's flag, as after a resident that went away.
TEST(HalyardDirectory, ACallWithoutAResidentIsReportedThroughTheLostFlag) {
  TempDir home;
  const std::string dir = home.file("r");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const char* before = std::getenv("HALYARD_DIR");
  // The value is copied because the pointer from getenv may no longer be good once setenv has
  // changed the same variable. The pointer itself is used afterwards only to tell set from unset.
  const std::string saved = before != nullptr ? before : "";
  // The link is used inside the test process here, so the test's own environment must name the
  // directory. It is put back at the end, because later tests run in the same process.
  setenv("HALYARD_DIR", dir.c_str(), 1);
  {
    host::posix::HostLink link(host::posix::system_os());
    binding::Binding b(link);
    // Finding nobody is an ordinary answer and leaves the flag down; it is the service call made
    // in spite of it that raises the flag.
    EXPECT_EQ(b.ResidentFind(), 0);
    EXPECT_FALSE(b.resident_lost());
    binding::ClientEnter(b);
    EXPECT_TRUE(b.resident_lost());
  }
  if (before != nullptr) {
    setenv("HALYARD_DIR", saved.c_str(), 1);
  } else {
    unsetenv("HALYARD_DIR");
  }
}

TEST(HalyardLifecycle, DeadResidentReadsAsNotLoadedAndCanBeRestarted) {
  PrivateResident r;
  pid_t pid = resident_pid(r);
  ASSERT_GT(pid, 0);
  // SIGKILL gives the resident no chance to tidy up, so its socket and pid file are left for the
  // client, the stop and the new start below to cope with.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  // Signal 0 only asks whether the process exists. The loop allows about two seconds, 200 turns of
  // 10 ms, for it to disappear.
  for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) usleep(10000);

  e2e::RunResult played = r.run({e2e::bin("keyplay"), "x"});
  EXPECT_EQ(played.status, 1);
  EXPECT_EQ(played.out, "Halyard must be loaded.\n");
  EXPECT_EQ(r.halyard({"stop"}).out, "Halyard is not loaded.\n");

  // The start uses the same directory that the killed resident left behind, so leftovers there
  // must not count as a running resident.
  EXPECT_EQ(r.halyard({"start"}).status, 0);
  EXPECT_EQ(r.run({client(), "find"}).out, "find ax=1\n");
}

// Runs serve directly as a child, so that the test can signal it, collect its exit status and read
// its standard error through a pipe.
TEST(HalyardLifecycle, ServeStopsCleanlyOnSigtermAndLogsOneLineEach) {
  TempDir home;
  std::string dir = home.file("r");
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(err_pipe[1], 2);
    setenv("HALYARD_DIR", dir.c_str(), 1);
    execl(e2e::bin("halyard").c_str(), "halyard", "serve", nullptr);
    _exit(127);
  }
  // The parent's copy of the write end has to go, or the read loop below would not see the end of
  // the log after the resident has exited.
  close(err_pipe[1]);
  e2e::Env env = {{"HALYARD_DIR", dir}};
  std::string found;
  // serve does not return when it is ready, so readiness is found by asking: up to 300 tries, 10
  // ms apart, until a client is answered.
  for (int i = 0; i < 300 && found != "find ax=1\n"; ++i) {
    usleep(10000);
    found = e2e::run({client(), "find"}, RunOptions{.env = env}).out;
  }
  EXPECT_EQ(found, "find ax=1\n");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string log;
  char buffer[512];
  // The log is read after the resident has been reaped. Its two short lines fit in the pipe
  // meanwhile, and the closed write end then ends the loop.
  for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) log.append(buffer, n);
  close(err_pipe[0]);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_FALSE(home.exists("r/socket"));
  EXPECT_FALSE(home.exists("r/pid"));
  e2e::RunResult after = e2e::run({e2e::bin("keyplay"), "x"}, RunOptions{.env = env});
  EXPECT_EQ(after.out, "Halyard must be loaded.\n");
}

// Gives each test its own resident, started with --trace, and an empty directory. call runs one
// client process there, so open files and handles do not carry over from one call to the next,
// while files on disk do.
struct Transport : ::testing::Test {
  PrivateResident r{{"--trace"}};
  TempDir work;
  e2e::RunResult call(const std::vector<std::string>& steps) const {
    std::vector<std::string> argv = {client(), "find"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return r.run(argv, RunOptions{.cwd = work.path()});
  }
};

TEST_F(Transport, FilesLiveInTheClientsDirectory) {
  // The positions follow from the 12 bytes written: seeking to 7 and reading 5 gives "world" and
  // position 12, and a seek of 0 from the end gives 12 again. The read of 64 returns the 12 bytes
  // there are, and createnew on the existing name answers 217 and leaves the contents alone.
  e2e::RunResult out =
      call({"createnew:notes.txt", "write:hello, world", "seek:0:7", "read:5", "tell", "seek:2:0",
            "tell", "close", "open:notes.txt", "read:64", "close", "createnew:notes.txt"});
  EXPECT_EQ(out.out,
            "find ax=1\n"
            "createnew:notes.txt ax=0\n"
            "write:hello, world ax=0\n"
            "seek:0:7 ax=0\n"
            "read:5 ax=0 n=5 data=world\n"
            "tell ax=0 pos=12\n"
            "seek:2:0 ax=0\n"
            "tell ax=0 pos=12\n"
            "close ax=0\n"
            "open:notes.txt ax=0\n"
            "read:64 ax=0 n=12 data=hello, world\n"
            "close ax=0\n"
            "createnew:notes.txt ax=217\n");
  EXPECT_EQ(work.read("notes.txt"), "hello, world");
  EXPECT_FALSE(TempDir().exists("notes.txt"));
  EXPECT_EQ(call({"delete:notes.txt"}).out, "find ax=1\ndelete:notes.txt ax=0\n");
  EXPECT_FALSE(work.exists("notes.txt"));
}

TEST_F(Transport, RealFailuresGiveTheirStatusCodes) {
  ASSERT_EQ(mkdir(work.file("sub").c_str(), 0700), 0);
  EXPECT_EQ(call({"open:missing.txt"}).out, "find ax=1\nopen:missing.txt ax=2\n");
  // An empty plain file stands where a directory is needed, which gives 3 for the path, as against
  // 2 for a missing file in an existing directory.
  work.write("plain.txt", "");
  EXPECT_EQ(call({"open:plain.txt/x.txt"}).out, "find ax=1\nopen:plain.txt/x.txt ax=3\n");
  EXPECT_EQ(call({"create:sub"}).out, "find ax=1\ncreate:sub ax=5\n");
  EXPECT_EQ(
      call({"open:/dev/full", "write:" + std::string(8192, 'x'), "close"}).out,
      "find ax=1\nopen:/dev/full ax=0\nwrite:" + std::string(8192, 'x') + " ax=203\nclose ax=0\n");
  // After the forge step the handle is no longer accepted: both the read and the close answer 6,
  // the same code that a second close of one file gets below.
  work.write("a.txt", "abc");
  std::string forged = call({"open:a.txt", "forge", "read:1", "close"}).out;
  EXPECT_NE(forged.find("forge ax=0\nread:1 ax=6 "), std::string::npos) << forged;
  EXPECT_NE(forged.find("\nclose ax=6\n"), std::string::npos) << forged;
  EXPECT_EQ(call({"open:a.txt", "close", "close"}).out,
            "find ax=1\nopen:a.txt ax=0\nclose ax=0\nclose ax=6\n");
}

TEST_F(Transport, BadPointersAreAnsweredWithNineAndNoDamage) {
  // FileRead into a buffer that runs past the segment end; then a far
  // pointer into a foreign segment.
  work.write("a.txt", "abcdefgh");
  e2e::RunResult out =
      call({"open:a.txt", "raw:10:16:65530:12288:100:0", "raw:10:16:0:4660:4:0", "raw:82:65"});
  // The first buffer starts at 65530 and is 100 bytes long, so it would end at 65630, past the
  // 65536 bytes of a segment. The last step is an ordinary call in the same session and shows that
  // the two refusals did not end it.
  EXPECT_NE(out.out.find("raw:10:16:65530:12288:100:0 ax=9"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("raw:10:16:0:4660:4:0 ax=9"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("raw:82:65 ax=65 "), std::string::npos) << out.out;
}

TEST(TransportStore, CapacityAndFailRulesAreHonoured) {
  // With room for 6 bytes, a body of 5 leaves no place for one of 2, so that step answers 65535.
  // Replacing the first by 4 bytes frees its old room, and 4 + 2 then fits exactly. Slot 30 is
  // refused because slots run from 0 to 29. The fail rule makes the second MacroRun answer 77, and
  // the third works again.
  PrivateResident r({"--store-bytes", "6", "--fail", "MacroRun:2:77"});
  e2e::RunResult out =
      r.run({client(), "find", "body:0:0102030405", "body:1:0102", "body:0:01020304", "body:1:0102",
             "body:30:01", "run:0", "run:0", "run:1"});
  EXPECT_EQ(out.out,
            "find ax=1\n"
            "body:0:0102030405 ax=0\n"
            "body:1:0102 ax=65535\n"
            "body:0:01020304 ax=0\n"
            "body:1:0102 ax=0\n"
            "body:30:01 ax=65535\n"
            "run:0 ax=0\n"
            "run:0 ax=77\n"
            "run:1 ax=0\n");
  // Two of the three runs are listed: the one that the fail rule turned into 77 does not count as
  // played.
  EXPECT_EQ(r.halyard({"played", "--hex"}).out, "0 01020304\n1 0102\n");
  // 0x0201 and 0x0403 are no keys: the notation cannot give them.
  EXPECT_EQ(r.halyard({"played"}).out,
            "0 (cannot be written in the macro notation: 01020304)\n"
            "1 (cannot be written in the macro notation: 0102)\n");
  std::string all = r.halyard({"slots"}).out;
  // With --all the empty slots follow the two filled ones, so the expected text is the plain
  // listing plus one empty entry for each slot from 2 on.
  for (int slot = 2; slot < protocol::kSlotCount; ++slot) all += "!{Chr256}\n\n*\n";
  EXPECT_EQ(r.halyard({"slots", "--all"}).out, all);
}

TEST(TransportSessions, ClientEnterHoldsTheStoreWhileAnotherWaits) {
  PrivateResident r;
  TempDir work;
  // The first client holds the store for a while; the second one's
  // ClientEnter returns only after the first has left.
  std::string first_out;
  std::thread first([&] {
    first_out = r.run({client(), "find", "enter", "sleep:600", "say:leaving", "leave"}).out;
  });
  // Gives the first client time to enter the store. About 400 ms of its 600 ms sleep then remain
  // for the second one to wait, and the check for 250 ms leaves room for slow starts.
  usleep(200000);
  int64_t before = 0;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  before = ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
  e2e::RunResult second = r.run({client(), "find", "enter", "leave"});
  clock_gettime(CLOCK_MONOTONIC, &ts);
  int64_t waited = ts.tv_sec * 1000 + ts.tv_nsec / 1000000 - before;
  // The other thread writes first_out, so it may be read only after the join.
  first.join();
  EXPECT_EQ(second.out, "find ax=1\nenter ax=0\nleave ax=0\n");
  EXPECT_EQ(first_out,
            "find ax=1\nenter ax=0\nsleep:600 ax=0\nsay:leaving ax=0 leaving\nleave ax=0\n");
  EXPECT_GE(waited, 250);  // it cannot have entered before the first one left
}

TEST(TransportSessions, KilledClientLeavesResidentAnsweringWithItsFilesClosed) {
  PrivateResident r;
  TempDir work;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The client is forked here and not run through the fixture, because the test needs its pid to
  // kill it in the middle of its work. Its sleep of 20 seconds keeps it alive, holding the store
  // and the open file, until then.
  if (pid == 0) {
    setenv("HALYARD_DIR", r.dir().c_str(), 1);
    if (chdir(work.path().c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(client().c_str(), "client", "find", "enter", "createnew:held.txt", "write:unflushed",
          "sleep:20000", nullptr);
    _exit(127);
  }
  // The file appears with the createnew step. The further 200 ms are for the write that follows
  // it, so that the kill finds data written but the file not yet closed.
  for (int i = 0; i < 300 && !work.exists("held.txt"); ++i) usleep(10000);
  usleep(200000);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // Its store hold is gone and its file was closed (flushed) for it.
  e2e::RunResult next = r.run({client(), "find", "enter", "leave"}, RunOptions{.timeout_ms = 5000});
  EXPECT_EQ(next.out, "find ax=1\nenter ax=0\nleave ax=0\n");
  // The store can be free a little before the file's contents show, so this looks again for up to
  // a second, 100 turns of 10 ms.
  for (int i = 0; i < 100 && work.read("held.txt").empty(); ++i) usleep(10000);
  EXPECT_EQ(work.read("held.txt"), "unflushed");
}

TEST(TransportSessions, ManyClientsAtOnceEachGetTheirOwnAnswers) {
  PrivateResident r;
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread writes its own element, and the vector is not
  // resized while they run.
  std::vector<std::string> outs(6);
  auto line = [](int v) {
    return "raw:82:" + std::to_string(v) + " ax=" + std::to_string(v) + " ";
  };
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      std::vector<std::string> argv = {client(), "find"};
      // Service 82 gives back the number it is sent. Client i sends i * 10 to i * 10 + 9 over and
      // over, client 3 for instance 30 to 39, so an answer that reached the wrong client would
      // show a number outside its range.
      for (int k = 0; k < 50; ++k) argv.push_back("raw:82:" + std::to_string(i * 10 + k % 10));
      outs[i] = r.run(argv).out;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 6; ++i) {
    // Each search starts where the last one matched, so the answers must come in the order of the
    // calls. Moving on by one passes the matched line break; otherwise the same line could be
    // found again.
    size_t at = 0;
    for (int k = 0; k < 50; ++k) {
      at = outs[i].find("\n" + line(i * 10 + k % 10), at);
      ASSERT_NE(at, std::string::npos) << "client " << i << " step " << k;
      ++at;
    }
  }
}

// A client of the resident in a child process. It finds the resident and
// says so ("1" or "0") on a pipe; then an idle one waits until released,
// a busy one calls until the resident is lost (the link then says so and
// ends the child with status 1).
class ChildClient {
 public:
  enum Mode { kIdle, kBusy };
  // Two pipes join test and child: the child reports one byte on the first, and the closing of the
  // second releases it. If either pipe cannot be made, the members keep their -1 and found() says
  // false.
  ChildClient(const PrivateResident& r, Mode mode) {
    int to_test[2], from_test[2];
    // Close-on-exec: programs the test runs meanwhile must not keep the
    // child from seeing its end.
    if (pipe2(to_test, O_CLOEXEC) != 0 || pipe2(from_test, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The child drops its copies of the test's ends. Closing the write end of the release pipe
      // matters most: while the child held it open itself, its read would not see the test close
      // the other copy.
      close(to_test[0]);
      close(from_test[1]);
      setenv("HALYARD_DIR", r.dir().c_str(), 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      host::posix::HostLink link(host::posix::system_os());
      binding::Binding b(link);
      char found = b.ResidentFind() == 1 ? '1' : '0';
      if (write(to_test[1], &found, 1) != 1) _exit(3);
      char c;
      // The test closes the pipe without writing to it, so the read returns 0 when the child is
      // released, and the child ends with status 0.
      if (mode == kIdle) _exit(read(from_test[0], &c, 1) >= 0 ? 0 : 3);
      // A client calling in a loop ends once the resident is gone, as the
      // programs do.
      while (!b.resident_lost()) binding::ErrorText(b, 2, 0, 0, 0);
      _exit(1);
    }
    // Once the test's copy of the write end is closed, a child that dies before reporting makes
    // found() read an end of file and not wait for ever.
    close(to_test[1]);
    close(from_test[0]);
    report_ = to_test[0];
    release_ = from_test[1];
  }
  ~ChildClient() {
    // Kills and reaps a child that is still unaccounted for, as after a failed assertion. A child
    // already reaped must be left alone, since its pid may belong to another process by then.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {report_, release_})
      if (fd >= 0) close(fd);
  }
  // True when the child found the resident.
  bool found() {
    // Takes the one byte the child writes, so it is to be called once; a second call would block
    // for as long as the child lives.
    char c = 0;
    return report_ >= 0 && read(report_, &c, 1) == 1 && c == '1';
  }
  // Lets an idle child end; returns its exit status.
  int end() {
    // Meant for an idle child. A busy one does not look at this pipe, so the wait would last until
    // its resident is gone.
    close(release_);
    release_ = -1;
    return wait_status();
  }
  int wait_status() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    // A death by signal is given as 128 plus the signal's number, as shells do: 137 for SIGKILL.
    // It cannot be taken for one of the child's own statuses, 0, 1 or 3.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int report_ = -1;
  int release_ = -1;
};

bool path_exists(const std::string& path) {
  // lstat looks at the entry itself, so a link counts as present even when it points nowhere.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A process that has ended, or only waits to be reaped by whoever is its
// parent now.
bool process_ended(pid_t pid) {
  // Only ESRCH means that the process is gone; a failure for want of permission still means that
  // it exists.
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_field, name, state;
  // The line begins with the pid, the name in brackets and the state, so the third word is the
  // state as long as the name holds no blank. Z marks a process that has ended and has not been
  // reaped.
  stat >> pid_field >> name >> state;
  return state == "Z";
}

TEST(HalyardLifecycle, StopReturnsOnceTheResidentHasEndedEvenWhileAClientIsBusy) {
  PrivateResident r;
  pid_t pid = resident_pid(r);
  ASSERT_GT(pid, 0);
  // The busy client makes call after call while stop runs, so its session is in use and the
  // resident cannot simply wait for it to go quiet.
  ChildClient busy(r, ChildClient::kBusy);
  ASSERT_TRUE(busy.found());
  e2e::RunResult stopped = r.halyard({"stop"});
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.out, "Halyard unloaded.\n");
  // Gone, its files with it, and its lock free for the next one.
  EXPECT_TRUE(process_ended(pid));
  EXPECT_FALSE(path_exists(r.dir() + "/socket"));
  EXPECT_FALSE(path_exists(r.dir() + "/pid"));
  // The lock is opened afresh and tried without waiting. Success means that no process holds it
  // any more, so a new resident could load at once.
  int lock = open((r.dir() + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  close(lock);
  // The busy client was told at its next call.
  EXPECT_EQ(busy.wait_status(), 1);
}

TEST(HalyardLifecycle, SigtermOfServeEndsABusyClientsSessionFirst) {
  TempDir home;
  std::string dir = home.file("r");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    setenv("HALYARD_DIR", dir.c_str(), 1);
    execl(e2e::bin("halyard").c_str(), "halyard", "serve", nullptr);
    _exit(127);
  }
  e2e::Env env = {{"HALYARD_DIR", dir}};
  std::string found;
  for (int i = 0; i < 300 && found != "find ax=1\n"; ++i) {
    usleep(10000);
    found = e2e::run({client(), "find"}, RunOptions{.env = env}).out;
  }
  ASSERT_EQ(found, "find ax=1\n");
  // Set in the test process just before the fork, so the child inherits it. Once forked, the child
  // has its own copy, and removing the variable from the parent does not touch it.
  setenv("HALYARD_DIR", dir.c_str(), 1);
  pid_t busy = fork();
  if (busy == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    host::posix::HostLink link(host::posix::system_os());
    binding::Binding b(link);
    if (b.ResidentFind() != 1) _exit(3);
    while (!b.resident_lost()) binding::ErrorText(b, 2, 0, 0, 0);
    _exit(1);
  }
  unsetenv("HALYARD_DIR");
  // Time for the child to find the resident before the signal. If it had not, it would end with
  // status 3, and the last check on it would fail.
  usleep(100000);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int busy_status = 0;
  waitpid(busy, &busy_status, 0);
  // Status 1 is reached by way of a lost resident, so it shows both that the client had a session
  // and that it learned of the end.
  EXPECT_TRUE(WIFEXITED(busy_status) && WEXITSTATUS(busy_status) == 1);
  EXPECT_FALSE(home.exists("r/lock"));
}

TEST(HalyardDirectory, PlantedLinksInTheDirectoryAreNeverFollowed) {
  TempDir home;
  TempDir elsewhere;
  elsewhere.write("victim", "precious");
  std::string dir = home.file("r");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.file("victim").c_str(), (dir + "/pid").c_str()), 0);
  RunOptions options{.env = {{"HALYARD_DIR", dir}}};
  // A stale pid entry is replaced, not written through.
  ASSERT_EQ(e2e::run({e2e::bin("halyard"), "start"}, options).status, 0);
  EXPECT_EQ(elsewhere.read("victim"), "precious");
  struct stat st;
  // lstat and not stat: the question is whether the entry itself is now a regular file, which stat
  // would answer with yes for a link to one as well.
  ASSERT_EQ(lstat((dir + "/pid").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The stop also clears the way for the next step, where creating the link named lock would fail
  // if the resident had left its own lock file behind.
  ASSERT_EQ(e2e::run({e2e::bin("halyard"), "stop"}, options).status, 0);

  // A lock that is a link is refused: the resident does not load.
  ASSERT_EQ(symlink(elsewhere.file("victim").c_str(), (dir + "/lock").c_str()), 0);
  e2e::RunResult started = e2e::run({e2e::bin("halyard"), "start"}, options);
  EXPECT_EQ(started.status, 1);
  EXPECT_NE(started.err.find("cannot open the lock file"), std::string::npos) << started.err;
  EXPECT_EQ(elsewhere.read("victim"), "precious");

  // The directory itself as a link is refused as before.
  ASSERT_EQ(symlink(elsewhere.path().c_str(), home.file("link").c_str()), 0);
  started = e2e::run({e2e::bin("halyard"), "start"},
                     RunOptions{.env = {{"HALYARD_DIR", home.file("link")}}});
  EXPECT_EQ(started.status, 1);
  EXPECT_NE(started.err.find("not safe"), std::string::npos);
}

TEST(HalyardLifecycle, StartedResidentKeepsNothingOfItsStarter) {
  TempDir home;
  TempDir starter;
  std::string dir = home.file("r");
  // A pipe that the starter's caller reads to its end, as `x=$(halyard
  // start)` does, handed down at a descriptor beyond the standard three.
  int caller[2];
  ASSERT_EQ(pipe(caller), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(starter.path().c_str()) != 0) _exit(126);
    close(caller[0]);
    // Puts the pipe at descriptor 7, where exec leaves it open for halyard to inherit. If it is
    // there already, the close has to be skipped, or the pipe would be lost before the exec.
    if (caller[1] != 7) {
      dup2(caller[1], 7);
      close(caller[1]);
    }
    setenv("HALYARD_DIR", dir.c_str(), 1);
    execl(e2e::bin("halyard").c_str(), "halyard", "start", nullptr);
    _exit(127);
  }
  close(caller[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Ready to answer, and no longer holding the caller's pipe.
  struct pollfd p {
    caller[0], POLLIN, 0
  };
  // With a timeout of 0, poll reports only what is already so. Nothing is written to the pipe, so
  // a ready descriptor means that the last write end was closed. A resident still holding one
  // would give 0 here.
  EXPECT_EQ(poll(&p, 1, 0), 1);
  char c;
  EXPECT_EQ(read(caller[0], &c, 1), 0);
  close(caller[0]);
  std::string pid_text;
  std::ifstream(dir + "/pid") >> pid_text;
  // Zeroed, and read with one byte to spare, because readlink does not end its result with a zero.
  char cwd[4096] = {};
  std::string link = "/proc/" + pid_text + "/cwd";
  // Where the link cannot be read the check is passed over. Otherwise the resident must have moved
  // to the root directory, so that it does not keep the starter's directory in use.
  if (readlink(link.c_str(), cwd, sizeof cwd - 1) > 0) {
    EXPECT_STREQ(cwd, "/");
  }
  e2e::run({e2e::bin("halyard"), "stop"}, RunOptions{.env = {{"HALYARD_DIR", dir}}});
}

constexpr char kNotFound[] = "Couldn't find x.\n";

// Programs run at once by a shell in the background of the test, each
// leaving NAME.out and NAME.status in dir. Everything the child needs is
// made before the fork: it only changes directory and execs.
class Together {
 public:
  // Builds one shell script with a background line per program and a final wait. A run named
  // played becomes "(... x >played.out 2>&1 </dev/null; echo $? >played.status) &", so every
  // program leaves its output and its status under its own name.
  Together(const std::string& resident_dir, const std::string& dir,
           const std::vector<std::pair<std::string, std::string>>& runs)
      : dir_(dir) {
    std::string script;
    for (const auto& [name, command] : runs)
      script +=
          "(" + command + " >" + name + ".out 2>&1 </dev/null; echo $? >" + name + ".status) &\n";
    script += "wait\n";
    // The given directory goes in first and an inherited HALYARD_DIR is left out, so the programs
    // see one value. The 12 characters compared are the name with its equals sign.
    std::vector<std::string> env = {"HALYARD_DIR=" + resident_dir};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string_view(*e).substr(0, 12) != "HALYARD_DIR=") env.push_back(*e);
    const std::vector<std::string> args = {"/bin/sh", "-c", script};
    // Both arrays point into args and env, which must therefore stay unchanged until the exec. The
    // casts only satisfy the signature of execve.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Together() { (void)wait(); }
  // True once every program has ended.
  bool wait() {
    // The shell is reaped once and the pid cleared, so a later call, such as the destructor's,
    // returns false without waiting. True says that the shell ended well; how each program fared
    // is in its status file.
    if (pid_ <= 0) return false;
    int status = 0;
    const bool ended = waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::string out(const std::string& name) const { return read(name + ".out"); }
  std::string status(const std::string& name) const { return read(name + ".status"); }

 private:
  // A file that is missing reads as empty text. The names are complete only after wait(), and a
  // status keeps the line break that echo wrote, as in "0\n".
  std::string read(const std::string& file) const {
    std::ifstream in(dir_ + "/" + file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::string dir_;
  pid_t pid_ = -1;
};

TEST(HalyardSessions, ClientsBeyondTheCapWaitForAPlaceAndAreServed) {
  PrivateResident r({"--max-sessions", "1"});
  ChildClient held(r, ChildClient::kIdle);
  ASSERT_TRUE(held.found());
  // Each of the programs, waiting in line behind the one session there is.
  TempDir work;
  work.write("list.txt", "one\ntwo\n");
  Together waiting(r.dir(), work.path(),
                   {{"played", e2e::bin("keyplay") + " x"},
                    {"stowed", e2e::bin("keystow") + " none"},
                    {"converted", e2e::bin("pbkconv") + " list.txt list y"}});
  // Lets the three programs start and queue behind the one place before it is given up; they need
  // the resident, so none can finish while held keeps its session.
  usleep(300000);
  EXPECT_EQ(held.end(), 0);
  ASSERT_TRUE(waiting.wait());
  // Status 3 with this message comes from a search that was really made, whereas a program turned
  // away would say that Halyard must be loaded and return 1.
  EXPECT_EQ(waiting.status("played"), "3\n");
  EXPECT_EQ(waiting.out("played"), kNotFound);
  EXPECT_EQ(waiting.status("stowed"), "3\n") << waiting.out("stowed");
  EXPECT_EQ(waiting.status("converted"), "0\n") << waiting.out("converted");
  EXPECT_TRUE(work.exists("list.pbk"));
  e2e::RunResult status = r.halyard({"status"});
  EXPECT_NE(status.out.find("refused 0\n"), std::string::npos) << status.out;
}

TEST(HalyardSessions, AClientWhoseWaitRunsOutIsRefusedAndCounted) {
  PrivateResident r({"--max-sessions", "1", "--place-wait", "200"});
  ChildClient held(r, ChildClient::kIdle);
  ASSERT_TRUE(held.found());
  // held keeps the single place for the whole run, so keyplay's wait has to run out. The program
  // then reports the refusal as if no resident were loaded.
  e2e::RunResult refused = r.run({e2e::bin("keyplay"), "x"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "Halyard must be loaded.\n");
  e2e::RunResult status = r.halyard({"status"});
  // status is answered although the one place is taken, so it does not need a place itself.
  EXPECT_EQ(status.status, 0);
  EXPECT_NE(status.out.find("refused 1\n"), std::string::npos) << status.out;
  EXPECT_EQ(held.end(), 0);
  // The place is free the moment the session's client has gone.
  EXPECT_EQ(r.run({e2e::bin("keyplay"), "x"}).out, kNotFound);
}

constexpr char kLoadedA[] = "Loading macros; Please Wait.\nDone.\n";

// A resident with few descriptors serves one program after another: each
// session's descriptors are given back as its client goes, and a hello
// whose descriptors could not all be taken waits instead of being dropped.
TEST(HalyardSessions, RunsBackToBackAllSucceedWithSixtyFourDescriptors) {
  const char* prlimit = "/usr/bin/prlimit";
  if (::access(prlimit, X_OK) != 0) GTEST_SKIP() << "no prlimit here";
  TempDir home;
  TempDir work;
  const std::string dir = home.file("r");
  const RunOptions options{.cwd = work.path(), .env = {{"HALYARD_DIR", dir}}};
  // The limit of 64 is set for start and inherited by the resident it leaves behind. The client
  // programs are run without prlimit and keep their usual limit.
  ASSERT_EQ(e2e::run({prlimit, "--nofile=64", e2e::bin("halyard"), "start"}, options).status, 0);
  work.write("A.ksm", "!a <xGreet>\nHello{Return}\n*\n");
  int failed = 0;
  std::string failures;
  // Even turns load the file and odd ones play from it, beginning with a load so that Greet
  // exists. With 80 runs against 64 descriptors, a resident that lost just one per session would
  // run out before the end.
  for (int i = 0; i < 80; ++i) {
    const e2e::RunResult run = i % 2 == 0 ? e2e::run({e2e::bin("keystow"), "A"}, options)
                                          : e2e::run({e2e::bin("keyplay"), "Greet"}, options);
    if (run.status != 0) {
      ++failed;
      failures += std::to_string(i) + ": " + run.out;
    }
  }
  EXPECT_EQ(failed, 0) << failures;
  // At once, more of them than there are descriptors for: the sessions are
  // bounded by the descriptors their files need, and the rest wait.
  std::string entries;
  // 37 and 400 have no common factor, so every number from 0 to 399 comes once, in scattered
  // order: 0, 37, 74 and so on to 370, then 7.
  for (int i = 0; i < 400; ++i) entries += "Entry " + std::to_string(i * 37 % 400) + "\n";
  std::vector<std::pair<std::string, std::string>> runs;
  // Half of the 40 runs load the macro file and half convert a list. Each conversion has an input
  // name of its own, so the runs do not write over each other's files.
  for (int i = 0; i < 40; ++i) {
    const std::string list = "list" + std::to_string(i);
    work.write(list + ".txt", entries);
    runs.push_back({"run" + std::to_string(i),
                    i % 2 == 0 ? e2e::bin("keystow") + " A"
                               : e2e::bin("pbkconv") + " " + list + ".txt " + list + " y"});
  }
  Together together(dir, work.path(), runs);
  ASSERT_TRUE(together.wait());
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(together.status(runs[i].first), "0\n") << i << ": " << together.out(runs[i].first);
    // Only the loads have a fixed text to compare; for the conversions the status has to do.
    if (i % 2 == 0) {
      EXPECT_EQ(together.out(runs[i].first), kLoadedA);
    }
  }
  EXPECT_EQ(e2e::run({e2e::bin("halyard"), "stop"}, options).status, 0);
}

}  // namespace

namespace status_and_logs {

// The lines of text, each cut at its first blank: the slot of a played line.
std::vector<std::string> first_words(const std::string& text) {
  // A line without a blank is kept whole, because find then gives npos and substr takes
  // everything.
  std::vector<std::string> words;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    words.push_back(line.substr(0, line.find(' ')));
  return words;
}

TEST(HalyardStatus, SaysWhereItIsLoadedWhatTheStoreHoldsAndWhoIsConnected) {
  // The store counts bodies only: 4 bytes in slot 0 and 2 in slot 1 make 6, while the descriptions
  // and the 5 bytes given for -1 add nothing. Slot 2 has a description and no body, yet counts as
  // filled, hence 3 of 30. The one run of slot 0 accounts for the 4 bytes played.
  PrivateResident r({"--store-bytes", "1000", "--max-sessions", "5"});
  ASSERT_EQ(r.run({client(), "find", "enter", "desc:0:65:Hello", "body:0:41424344", "desc:1:66:x",
                   "body:1:0102", "desc:2:67:No body", "body:-1:412e6b736d", "run:0", "leave"})
                .out,
            "find ax=1\nenter ax=0\ndesc:0:65:Hello ax=0\nbody:0:41424344 ax=0\ndesc:1:66:x ax=0\n"
            "body:1:0102 ax=0\ndesc:2:67:No body ax=0\nbody:-1:412e6b736d ax=0\nrun:0 ax=0\n"
            "leave ax=0\n");
  ChildClient connected(r, ChildClient::kIdle);
  ASSERT_TRUE(connected.found());
  // The session of the client that has ended goes a moment after it.
  e2e::RunResult status = r.halyard({"status"});
  // Asks again for up to 200 turns of 10 ms, until the count has dropped to the idle client alone;
  // the full text compared below would otherwise depend on timing.
  for (int i = 0; i < 200 && status.out.find("\nclients 1 of") == std::string::npos; ++i) {
    usleep(10000);
    status = r.halyard({"status"});
  }
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out, "Halyard is loaded in " + r.dir() + " (pid " +
                            std::to_string(resident_pid(r)) +
                            ").\n"
                            "store 6 of 1000 bytes, 3 of 30 slots filled\n"
                            "clients 1 of at most 5\n"
                            "refused 0\n"
                            "played 1 runs, 4 bytes (kept at most 20000 runs, 1048576 bytes)\n"
                            "traced 0 calls (kept at most 100000)\n");
  EXPECT_EQ(connected.end(), 0);
}

TEST(HalyardLogs, KeepOnlyTheLatestRecordsWithinTheBoundsGiven) {
  constexpr int kRuns = 400;
  PrivateResident r(
      {"--trace", "--trace-records", "4", "--played-records", "3", "--played-bytes", "1000"});
  // Slot n gets a body of n + 1 bytes, written as twice as many hex digits, so the byte count in
  // the status tells which runs were kept: slots 7, 8 and 9 make 8 + 9 + 10 = 27.
  std::vector<std::string> argv = {client(), "find"};
  for (int slot = 0; slot < protocol::kSlotCount; ++slot)
    argv.push_back("body:" + std::to_string(slot) + ":" + std::string(2 * (slot + 1), 'a'));
  for (int run = 0; run < kRuns; ++run) argv.push_back("run:" + std::to_string(run % 30));
  ASSERT_EQ(r.run(argv).status, 0);
  // Runs 397, 398 and 399: slots 7, 8 and 9.
  EXPECT_EQ(first_words(r.halyard({"played"}).out), (std::vector<std::string>{"7", "8", "9"}));
  // The trace has its own bound of 4 calls, so it reaches one run further back than the played
  // log: run 396 is slot 6, since 396 % 30 = 6.
  EXPECT_EQ(r.halyard({"trace"}).out,
            "78 MacroRun 6\n78 MacroRun 7\n78 MacroRun 8\n78 MacroRun 9\n");
  const std::string status = r.halyard({"status"}).out;
  EXPECT_NE(status.find("\nplayed 3 runs, 27 bytes (kept at most 3 runs, 1000 bytes)\n"),
            std::string::npos)
      << status;
  EXPECT_NE(status.find("\ntraced 4 calls (kept at most 4)\n"), std::string::npos) << status;
}

TEST(HalyardLogs, ThePlayedLogKeepsTheBodiesWithinItsBytes) {
  // Bodies of 30 bytes each, 100 bytes at most: the last three runs.
  PrivateResident r({"--played-bytes", "100"});
  std::vector<std::string> argv = {client(), "find"};
  for (int slot = 0; slot < 10; ++slot)
    argv.push_back("body:" + std::to_string(slot) + ":" + std::string(60, 'b'));
  for (int run = 0; run < 200; ++run) argv.push_back("run:" + std::to_string(run % 10));
  ASSERT_EQ(r.run(argv).status, 0);
  // Records go out whole: three bodies make 90 bytes, and a fourth would make 120 and pass the
  // bound of 100. The last of the 200 runs is number 199, which is slot 9.
  EXPECT_EQ(first_words(r.halyard({"played"}).out), (std::vector<std::string>{"7", "8", "9"}));
  EXPECT_NE(r.halyard({"status"})
                .out.find("\nplayed 3 runs, 90 bytes (kept at most 20000 runs, "
                          "100 bytes)\n"),
            std::string::npos);
}

}  // namespace status_and_logs

namespace rollback {

// The test client in a child process, its output on a pipe, until it is
// killed.
class BackgroundClient {
 public:
  // The steps go to the client unchanged after its program name. The child's argv points into the
  // strings of steps, which the fork has copied with the rest of the memory.
  BackgroundClient(const PrivateResident& r, const std::vector<std::string>& steps) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(out[0]);
      dup2(out[1], 1);
      setenv("HALYARD_DIR", r.dir().c_str(), 1);
      std::vector<const char*> argv = {"client"};
      for (const std::string& step : steps) argv.push_back(step.c_str());
      argv.push_back(nullptr);
      execv(client().c_str(), const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    // Without the test's copy of the write end, the end of the client ends the output too, and
    // wait_for returns what there is.
    close(out[1]);
    out_ = out[0];
  }
  ~BackgroundClient() {
    kill_now();
    if (out_ >= 0) close(out_);
  }
  // Its output once it holds text, or all of it when it ends first.
  std::string wait_for(const std::string& text) {
    // The text is looked for in all output so far before each read, so a text that came in with an
    // earlier one is found without blocking. The caller must still check the result, as it may
    // lack the text when the client has ended.
    char buffer[512];
    for (ssize_t n;
         output_.find(text) == std::string::npos && (n = read(out_, buffer, sizeof buffer)) > 0;)
      output_.append(buffer, static_cast<size_t>(n));
    return output_;
  }
  void kill_now() {
    // May be called again, as the destructor does after the test. The check also keeps the cleared
    // pid of -1 away from kill, which would take it to mean every process it may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

// Once a client is granted the store, its departed holder has been
// released.
void wait_until_store_is_free(const PrivateResident& r) {
  // A failed ASSERT leaves just this function, not the test that called it, so the caller goes on
  // to its own comparison.
  ASSERT_EQ(r.run({client(), "find", "enter", "leave"}).out, "find ax=1\nenter ax=0\nleave ax=0\n");
}

TEST(HalyardRollback, AHolderKilledHalfWayLeavesTheStoreAsItWasAtItsClientEnter) {
  PrivateResident r;
  ASSERT_EQ(r.run({client(), "find", "enter", "desc:0:65:First", "body:0:4142", "desc:1:66:Second",
                   "body:1:434445", "body:-1:412e6b736d", "leave"})
                .status,
            0);
  const std::string before = r.halyard({"slots", "--json"}).out;
  // The holder touches every kind of state: it replaces slot 0, gives slot 1 a body without bytes,
  // fills the empty slot 5 and changes the entry for -1. Then it sleeps without leaving, so none
  // of this has been completed when it is killed.
  BackgroundClient half(r,
                        {"find", "enter", "desc:0:67:Other", "body:0:58", "body:1", "desc:5:68:New",
                         "body:5:59595959", "body:-1:422e6b736d", "say:half", "sleep:20000"});
  // The word appears after all the changes have been made, so the comparison below is not made too
  // early.
  ASSERT_NE(half.wait_for("say:half ax=0 half\n").find("say:half"), std::string::npos);
  // Half a load is never shown: the store as the holder found it is.
  EXPECT_EQ(r.halyard({"slots", "--json"}).out, before);
  half.kill_now();
  // The resident may or may not have noticed the death by now, and the view must be the same in
  // both cases. The comparison after the wait covers the state once the rollback has certainly
  // been done.
  EXPECT_EQ(r.halyard({"slots", "--json"}).out, before);
  wait_until_store_is_free(r);
  EXPECT_EQ(r.halyard({"slots", "--json"}).out, before);
}

constexpr char kLoaded[] = "Loading macros; Please Wait.\nDone.\n";

// A macro file of 30 macros whose descriptions and bodies name the file.
std::string macro_file(char name) {
  std::string text;
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    // There are 30 slots and 26 letters, so the macros from 26 on use the keys a to d again. The
    // number in the description and in the body still tells them apart.
    text += "!" + std::string(1, static_cast<char>('a' + i % 26)) + " < " + name + " macro " +
            std::to_string(i) + ">\n";
    for (int line = 0; line < 8; ++line)
      text += "File " + std::string(1, name) + ", macro " + std::to_string(i) + "{Return}\n";
    text += "*\n";
  }
  return text;
}

TEST(HalyardRollback, AKeystowKilledAtAnyMomentLeavesOneWholeFileLoaded) {
  PrivateResident r;
  TempDir work;
  work.write("A.ksm", macro_file('A'));
  work.write("B.ksm", macro_file('B'));
  auto keystow = [&](const char* name) {
    return r.run({e2e::bin("keystow"), name}, RunOptions{.cwd = work.path()});
  };
  // B is loaded before A so that both listings can be recorded, and the timed load of A replaces a
  // full store, as the loads in the loop do. The loop then begins with B over A.
  ASSERT_EQ(keystow("B").out, kLoaded);
  const std::string b_loaded = r.halyard({"slots", "--json"}).out;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  ASSERT_EQ(keystow("A").out, kLoaded);
  clock_gettime(CLOCK_MONOTONIC, &end);
  const std::string a_loaded = r.halyard({"slots", "--json"}).out;
  // If the two listings were equal, the checks after each kill could not tell one file from the
  // other.
  ASSERT_NE(a_loaded, b_loaded);
  // Kills spread over the time that a whole load takes.
  const long load_us =
      (end.tv_sec - start.tv_sec) * 1000000L + (end.tv_nsec - start.tv_nsec) / 1000;
  constexpr int kKills = 60;
  for (int k = 0; k < kKills; ++k) {
    // The names take turns, so that a load which gets through is usually followed by one that
    // would change the store.
    const char* name = k % 2 == 0 ? "B" : "A";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      setenv("HALYARD_DIR", r.dir().c_str(), 1);
      if (chdir(work.path().c_str()) != 0) _exit(126);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(e2e::bin("keystow").c_str(), "keystow", name, nullptr);
      _exit(127);
    }
    // The delay grows evenly from 0 to just short of a whole load: with a load of 30000 us, kill
    // 30 comes after 15000 and kill 59 after 29500. A child that ended earlier stays unreaped
    // until the waitpid, so the signal cannot hit a stranger.
    usleep(static_cast<useconds_t>(load_us * k / kKills));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Read at once: whether the resident has rolled back yet or not, a
    // view shows one whole file.
    const std::string now = r.halyard({"slots", "--json"}).out;
    EXPECT_TRUE(now == a_loaded || now == b_loaded) << "kill " << k << ": " << now;
    const std::string text = r.halyard({"slots"}).out;
    // The text view is a separate request and is checked by its contents: every body line names
    // its file, so lines of both files together would show a half-finished load.
    EXPECT_TRUE(text.find("File A, ") == std::string::npos ||
                text.find("File B, ") == std::string::npos)
        << "kill " << k << ": " << text;
  }
}

}  // namespace rollback

namespace {

// A connection to the resident of dir that says nothing.
int silent_connection(const std::string& dir) {
  // Returns the connected socket, which the caller has to close, or -1 when it cannot be made or
  // connected. A refused connection closes the socket here first.
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir + "/socket";
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (sock >= 0 && connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(sock);
    return -1;
  }
  return sock;
}

TEST(HalyardSilence, ConnectionsThatNeverSayHelloKeepNobodyOut) {
  TempDir home;
  const std::string dir = home.file("r");
  const RunOptions options{.env = {{"HALYARD_DIR", dir}}};
  ASSERT_EQ(e2e::run({e2e::bin("halyard"), "start", "--max-sessions", "1"}, options).status, 0);
  // Far more silent connections than sessions and commands together.
  std::vector<int> silent;
  for (int i = 0; i < 300; ++i) silent.push_back(silent_connection(dir));
  // All 300 must really be connected, or the checks that follow would prove nothing about a crowd.
  for (int sock : silent) ASSERT_GE(sock, 0);
  const e2e::RunResult status = e2e::run({e2e::bin("halyard"), "status"}, options);
  EXPECT_EQ(status.status, 0) << status.out;
  // A connection counts as a client only once it has said hello, so the 300 silent ones leave the
  // single place free, and keyplay gets it.
  EXPECT_NE(status.out.find("clients 0 of at most 1\n"), std::string::npos) << status.out;
  const e2e::RunResult played = e2e::run({e2e::bin("keyplay"), "x"}, options);
  // Status 3 means that the search was made and found nothing: keyplay was served in spite of the
  // crowd.
  EXPECT_EQ(played.status, 3);
  EXPECT_EQ(played.out, "Couldn't find x.\n");
  // Not a second resident beside the first.
  const e2e::RunResult started = e2e::run({e2e::bin("halyard"), "start"}, options);
  EXPECT_EQ(started.out, "Halyard is already loaded.\n");
  // And the stop gets through while they are all still there.
  const e2e::RunResult stopped = e2e::run({e2e::bin("halyard"), "stop"}, options);
  EXPECT_EQ(stopped.status, 0) << stopped.out;
  for (int sock : silent) close(sock);
}

TEST(HalyardLifecycle, StartsWithItsStandardStreamsClosed) {
  TempDir home;
  const std::string dir = home.file("r");
  const RunOptions options{.env = {{"HALYARD_DIR", dir}}};
  // The shell takes the argument after the script as $0, here the path of halyard, and exec makes
  // its exit status the one that is checked. Input and output are closed, so the first files
  // halyard opens could land on descriptors 0 and 1.
  const std::string command = "exec \"$0\" start <&- >&-";
  EXPECT_EQ(e2e::run({"/bin/sh", "-c", command, e2e::bin("halyard")}, options).status, 0);
  const e2e::RunResult status = e2e::run({e2e::bin("halyard"), "status"}, options);
  EXPECT_EQ(status.status, 0) << status.out;
  EXPECT_EQ(e2e::run({e2e::bin("halyard"), "stop"}, options).status, 0);
}

}  // namespace
