// The resident for real: `halyard` started in a private directory, its
// services reached by real clients over the socket and the shared segment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "binding/wire.h"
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
  e2e::Env env = {{"HALYARD_DIR", home.file("r")}};
  auto halyard = [&](const std::string& verb) {
    return e2e::run({e2e::bin("halyard"), verb}, RunOptions{.env = env});
  };
  e2e::RunResult first = halyard("start");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "");
  struct stat st;
  ASSERT_EQ(stat(home.file("r").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  e2e::RunResult again = halyard("start");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "Halyard is already loaded.\n");

  EXPECT_EQ(halyard("stop").status, 0);
  EXPECT_FALSE(home.exists("r/socket"));
  EXPECT_FALSE(home.exists("r/pid"));
  for (const char* verb : {"stop", "slots", "trace", "played"}) {
    e2e::RunResult none = halyard(verb);
    EXPECT_EQ(none.status, 1) << verb;
    EXPECT_EQ(none.out, "Halyard is not loaded.\n") << verb;
  }
}

TEST(HalyardCommand, BadUsageIsRefused) {
  TempDir home;
  RunOptions options{.env = {{"HALYARD_DIR", home.file("r")}}};
  for (std::vector<std::string> args : {std::vector<std::string>{},
                                        {"bogus"},
                                        {"start", "--fail", "FileRead"},
                                        {"start", "--store-bytes", "x"},
                                        {"slots", "--xml"}}) {
    args.insert(args.begin(), e2e::bin("halyard"));
    EXPECT_EQ(e2e::run(args, options).status, 2) << args.size();
  }
  EXPECT_FALSE(home.exists("r/socket"));
}

TEST(HalyardDirectory, UnsafeDirectoryIsRefusedByResidentAndClients) {
  TempDir home;
  ASSERT_EQ(mkdir(home.file("open").c_str(), 0755), 0);
  RunOptions options{.env = {{"HALYARD_DIR", home.file("open")}}};
  e2e::RunResult started = e2e::run({e2e::bin("halyard"), "start"}, options);
  EXPECT_EQ(started.status, 1);
  EXPECT_NE(started.err.find("not safe"), std::string::npos);
  EXPECT_FALSE(home.exists("open/socket"));

  e2e::RunResult played = e2e::run({e2e::bin("keyplay"), "x"}, options);
  EXPECT_EQ(played.status, 1);
  EXPECT_EQ(played.out, "Halyard must be loaded.\n");
}

TEST(HalyardDirectory, ClientTreatsALooseDirectoryOfALiveResidentAsNotLoaded) {
  PrivateResident r;
  ASSERT_EQ(chmod(r.dir().c_str(), 0750), 0);
  e2e::RunResult played = r.run({e2e::bin("keyplay"), "x"});
  EXPECT_EQ(played.out, "Halyard must be loaded.\n");
  EXPECT_EQ(played.status, 1);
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
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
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
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  socklen_t length =
      static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  auto peer_of = [&](bool other_user) {
    pid_t pid = fork();
    if (pid == 0) {
      if (other_user && setuid(65534) != 0) _exit(2);
      int sock = socket(AF_UNIX, SOCK_STREAM, 0);
      if (connect(sock, reinterpret_cast<struct sockaddr*>(&address), length) != 0) _exit(3);
      char c;
      ssize_t ignored = read(sock, &c, 1);  // held open until the test is done
      (void)ignored;
      _exit(0);
    }
    int accepted = accept(listener, nullptr, nullptr);
    bool same = binding::wire::peer_is_same_user(accepted);
    close(accepted);
    waitpid(pid, nullptr, 0);
    return same;
  };
  EXPECT_TRUE(peer_of(false));
  EXPECT_FALSE(peer_of(true));
  close(listener);
}

pid_t resident_pid(const PrivateResident& r) {
  std::ifstream file(r.dir() + "/pid");
  pid_t pid = 0;
  file >> pid;
  return pid;
}

TEST(HalyardLifecycle, DeadResidentReadsAsNotLoadedAndCanBeRestarted) {
  PrivateResident r;
  pid_t pid = resident_pid(r);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  for (int i = 0; i < 200 && kill(pid, 0) == 0; ++i) usleep(10000);

  e2e::RunResult played = r.run({e2e::bin("keyplay"), "x"});
  EXPECT_EQ(played.status, 1);
  EXPECT_EQ(played.out, "Halyard must be loaded.\n");
  EXPECT_EQ(r.halyard({"stop"}).out, "Halyard is not loaded.\n");

  EXPECT_EQ(r.halyard({"start"}).status, 0);
  EXPECT_EQ(r.run({client(), "find"}).out, "find ax=1\n");
}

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
  close(err_pipe[1]);
  e2e::Env env = {{"HALYARD_DIR", dir}};
  std::string found;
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
  for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) log.append(buffer, n);
  close(err_pipe[0]);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_FALSE(home.exists("r/socket"));
  EXPECT_FALSE(home.exists("r/pid"));
  e2e::RunResult after = e2e::run({e2e::bin("keyplay"), "x"}, RunOptions{.env = env});
  EXPECT_EQ(after.out, "Halyard must be loaded.\n");
}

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
  work.write("plain.txt", "");
  EXPECT_EQ(call({"open:plain.txt/x.txt"}).out, "find ax=1\nopen:plain.txt/x.txt ax=3\n");
  EXPECT_EQ(call({"create:sub"}).out, "find ax=1\ncreate:sub ax=5\n");
  EXPECT_EQ(
      call({"open:/dev/full", "write:" + std::string(8192, 'x'), "close"}).out,
      "find ax=1\nopen:/dev/full ax=0\nwrite:" + std::string(8192, 'x') + " ax=203\nclose ax=0\n");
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
  EXPECT_NE(out.out.find("raw:10:16:65530:12288:100:0 ax=9"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("raw:10:16:0:4660:4:0 ax=9"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("raw:82:65 ax=65 "), std::string::npos) << out.out;
}

TEST(TransportStore, CapacityAndFailRulesAreHonoured) {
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
  EXPECT_EQ(r.halyard({"played", "--hex"}).out, "0 01020304\n1 0102\n");
  // 0x0201 and 0x0403 are no keys: the notation cannot give them.
  EXPECT_EQ(r.halyard({"played"}).out,
            "0 (cannot be written in the macro notation: 01020304)\n"
            "1 (cannot be written in the macro notation: 0102)\n");
  std::string all = r.halyard({"slots"}).out;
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
  usleep(200000);
  int64_t before = 0;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  before = ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
  e2e::RunResult second = r.run({client(), "find", "enter", "leave"});
  clock_gettime(CLOCK_MONOTONIC, &ts);
  int64_t waited = ts.tv_sec * 1000 + ts.tv_nsec / 1000000 - before;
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
  if (pid == 0) {
    setenv("HALYARD_DIR", r.dir().c_str(), 1);
    if (chdir(work.path().c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(client().c_str(), "client", "find", "enter", "createnew:held.txt", "write:unflushed",
          "sleep:20000", nullptr);
    _exit(127);
  }
  for (int i = 0; i < 300 && !work.exists("held.txt"); ++i) usleep(10000);
  usleep(200000);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // Its store hold is gone and its file was closed (flushed) for it.
  e2e::RunResult next = r.run({client(), "find", "enter", "leave"}, RunOptions{.timeout_ms = 5000});
  EXPECT_EQ(next.out, "find ax=1\nenter ax=0\nleave ax=0\n");
  for (int i = 0; i < 100 && work.read("held.txt").empty(); ++i) usleep(10000);
  EXPECT_EQ(work.read("held.txt"), "unflushed");
}

TEST(TransportSessions, ManyClientsAtOnceEachGetTheirOwnAnswers) {
  PrivateResident r;
  std::vector<std::thread> threads;
  std::vector<std::string> outs(6);
  auto line = [](int v) {
    return "raw:82:" + std::to_string(v) + " ax=" + std::to_string(v) + " ";
  };
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      std::vector<std::string> argv = {client(), "find"};
      for (int k = 0; k < 50; ++k) argv.push_back("raw:82:" + std::to_string(i * 10 + k % 10));
      outs[i] = r.run(argv).out;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 6; ++i) {
    size_t at = 0;
    for (int k = 0; k < 50; ++k) {
      at = outs[i].find("\n" + line(i * 10 + k % 10), at);
      ASSERT_NE(at, std::string::npos) << "client " << i << " step " << k;
      ++at;
    }
  }
}

}  // namespace
