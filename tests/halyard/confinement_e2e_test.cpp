// A real resident, attacked through its file services by one client: the
// names that would reach the resident's process, and through it another
// client's files and segment, are refused, and the resident keeps serving.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace {

using e2e::PrivateResident;
using e2e::RunOptions;
using e2e::TempDir;

std::string client() {
  return e2e::bin("halyard_test_client");
}

// The system's tool for a mount namespace of one's own, where there is one.
std::string unshare_tool() {
  for (const char* path : {"/usr/bin/unshare", "/bin/unshare"})
    if (::access(path, X_OK) == 0) return path;
  return "";
}

// The test client running beside the test, in its own directory, its
// standard input a pipe: "hold" waits there until the test lets it go.
class HeldClient {
 public:
  HeldClient(const PrivateResident& resident, const std::string& cwd,
             const std::vector<std::string>& steps) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::setenv("HALYARD_DIR", resident.dir().c_str(), 1);
      std::vector<std::string> args = {client()};
      args.insert(args.end(), steps.begin(), steps.end());
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~HeldClient() {
    release();
    if (output_ >= 0) ::close(output_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  // Output up to and including the first line that starts with prefix.
  std::string wait_for(const std::string& prefix) {
    for (;;) {
      size_t line = text_.compare(0, prefix.size(), prefix) == 0 ? 0 : text_.find("\n" + prefix);
      if (line != std::string::npos) {
        size_t end = text_.find('\n', line + 1);
        if (end != std::string::npos) return text_.substr(0, end + 1);
      }
      if (!read_more()) return text_;
    }
  }
  // Lets "hold" end; the rest of the output and the exit status.
  int finish(std::string& out) {
    release();
    while (read_more()) {
    }
    out = text_;
    int status = 0;
    const bool ended = pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  void release() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  bool read_more() {
    char buffer[4096];
    ssize_t n = ::read(output_, buffer, sizeof buffer);
    if (n <= 0) return false;
    text_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string text_;
};

std::string resident_pid(const PrivateResident& resident) {
  std::ifstream in(resident.dir() + "/pid");
  std::string pid;
  in >> pid;
  return pid;
}

std::vector<std::string> open_descriptors(const std::string& pid) {
  std::vector<std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd"))
    fds.push_back(entry.path().filename().string());
  return fds;
}

// Each step of a run with its answer: "STEP ax=N" lines.
int count_answers(const std::string& out, const std::string& answer) {
  int count = 0;
  for (size_t at = 0; (at = out.find(answer + "\n", at)) != std::string::npos; ++at) ++count;
  return count;
}

class Confinement : public ::testing::Test {
 protected:
  void SetUp() override {
    pid_ = resident_pid(resident_);
    ASSERT_FALSE(pid_.empty());
    other_.write("secret.txt", "0123456789");
  }
  e2e::RunResult attack(const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {client(), "find"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return resident_.run(argv, RunOptions{.cwd = mine_.path()});
  }
  PrivateResident resident_;
  TempDir mine_;
  TempDir other_;
  std::string pid_;
};

TEST_F(Confinement, TheResidentsProcessAndAnotherClientAreOutOfReach) {
  HeldClient other(
      resident_, other_.path(),
      {"find", "open:secret.txt", "read:3", "say:holding", "hold", "read:100", "close"});
  ASSERT_NE(other.wait_for("say:holding").find("read:3 ax=0 n=3 data=012"), std::string::npos);

  // Every descriptor the resident holds now: the other client's segment,
  // directory, root and open file among them.
  std::vector<std::string> steps;
  for (const std::string& fd : open_descriptors(pid_)) {
    const std::string name = "/proc/self/fd/" + fd;
    for (const char* how : {"open:", "create:", "createnew:"}) steps.push_back(how + name);
    steps.push_back("write:XXXXXXXX");
    steps.push_back("delete:" + name + "/secret.txt");
    steps.push_back("open:" + name + "/secret.txt");
  }
  const std::vector<std::string> names = {"/proc/self/mem",
                                          "/proc/" + pid_ + "/mem",
                                          "/proc/" + pid_ + "/environ",
                                          "/proc/self/cwd/" + other_.file("secret.txt"),
                                          "/proc/self/root" + other_.file("secret.txt"),
                                          "/proc/" + pid_ + "/fd/0",
                                          "/dev/fd/0"};
  for (const std::string& name : names) {
    for (const char* how : {"open:", "create:", "delete:"}) steps.push_back(how + name);
    steps.push_back("write:XXXXXXXX");
  }
  e2e::RunResult run = attack(steps);
  EXPECT_EQ(run.status, 0) << run.out;
  // Nothing opened, so every write has no file; every other step is refused.
  const int write_steps = count_answers(run.out, "write:XXXXXXXX ax=6");
  EXPECT_EQ(count_answers(run.out, " ax=5") + write_steps, static_cast<int>(steps.size()))
      << run.out;

  // The other client's file and segment are as they were: it reads on from
  // where it stood.
  std::string out;
  EXPECT_EQ(other.finish(out), 0);
  EXPECT_NE(out.find("read:100 ax=0 n=7 data=3456789\n"), std::string::npos) << out;
  EXPECT_NE(out.find("close ax=0\n"), std::string::npos) << out;
  EXPECT_EQ(other_.read("secret.txt"), "0123456789");

  // And the resident serves on.
  EXPECT_EQ(resident_.halyard({"status"}).status, 0);
  e2e::RunResult after = attack({"create:mine.txt", "write:still here", "close"});
  EXPECT_EQ(after.out, "find ax=1\ncreate:mine.txt ax=0\nwrite:still here ax=0\nclose ax=0\n");
  EXPECT_EQ(mine_.read("mine.txt"), "still here");
}

TEST_F(Confinement, OrdinaryNamesStillWork) {
  ASSERT_EQ(::mkdir(mine_.file("sub").c_str(), 0700), 0);
  mine_.write("sub/plain.txt", "plain");
  ASSERT_EQ(::symlink("sub/plain.txt", mine_.file("link").c_str()), 0);
  const std::string base = mine_.path().substr(mine_.path().rfind('/') + 1);
  e2e::RunResult run =
      attack({"open:sub/plain.txt", "read:5", "close", "open:" + mine_.file("sub/plain.txt"),
              "read:5", "close", "open:../" + base + "/sub/plain.txt", "read:5", "close",
              "open:link", "read:5", "close", "create:" + other_.file("made.txt"), "write:made",
              "close", "delete:" + mine_.file("sub/plain.txt")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count_answers(run.out, " ax=0 n=5 data=plain"), 4) << run.out;
  EXPECT_EQ(count_answers(run.out, " ax=0"), 12) << run.out;
  EXPECT_EQ(other_.read("made.txt"), "made");
  EXPECT_FALSE(mine_.exists("sub/plain.txt"));
}

// A client in a mount namespace of its own, where a file system of its own
// covers a directory: through the resident it finds what it sees itself,
// not what lies beneath for the resident.
TEST_F(Confinement, AClientInItsOwnMountNamespaceReachesOnlyItsOwnFiles) {
  const std::string unshare = unshare_tool();
  const char* flags = ::geteuid() == 0 ? "-m" : "-rm";
  if (unshare.empty() || e2e::run({unshare, flags, "true"}).status != 0)
    GTEST_SKIP() << "no mount namespaces here";
  ASSERT_EQ(::mkdir(mine_.file("covered").c_str(), 0700), 0);
  mine_.write("covered/beneath.txt", "the resident's view");
  const std::string covered = mine_.file("covered");
  std::string script = "mount -t tmpfs none " + covered + " && echo mine > " + covered +
                       "/own.txt && exec " + client() + " find open:" + covered +
                       "/beneath.txt open:" + covered + "/own.txt read:4 close";
  e2e::RunResult run =
      resident_.run({unshare, flags, "/bin/sh", "-c", script}, RunOptions{.cwd = other_.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("beneath.txt ax=2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("read:4 ax=0 n=4 data=mine\n"), std::string::npos) << run.out;
  EXPECT_EQ(mine_.read("covered/beneath.txt"), "the resident's view");
}

// The same namespace, the covered file reached by a relative name: an
// absolute link in the client's directory, and ".." out of it. The client
// cannot read it itself, and through the resident it cannot either.
TEST_F(Confinement, LinksAndClimbsOfAClientInItsOwnMountNamespaceStayInIt) {
  const std::string unshare = unshare_tool();
  const char* flags = ::geteuid() == 0 ? "-m" : "-rm";
  if (unshare.empty() || e2e::run({unshare, flags, "true"}).status != 0)
    GTEST_SKIP() << "no mount namespaces here";
  ASSERT_EQ(::mkdir(mine_.file("covered").c_str(), 0700), 0);
  mine_.write("covered/beneath.txt", "the resident's view");
  const std::string covered = mine_.file("covered");
  ASSERT_EQ(::symlink((covered + "/beneath.txt").c_str(), other_.file("lnk").c_str()), 0);
  const std::string climb = "../../../../../../../.." + covered + "/beneath.txt";
  std::string script = "mount -t tmpfs none " + covered + " && ! cat lnk 2>/dev/null && exec " +
                       client() + " find open:lnk open:" + climb + " open:secret.txt read:4 close";
  e2e::RunResult run =
      resident_.run({unshare, flags, "/bin/sh", "-c", script}, RunOptions{.cwd = other_.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("open:lnk ax=2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("beneath.txt ax=2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("read:4 ax=0 n=4 data=0123\n"), std::string::npos) << run.out;
}

// A client whose root is a directory R of its own, its programs, /proc and
// the resident's socket bound into it: an absolute link and a climb of ".."
// both find R's file of that name, never the file outside R.
TEST_F(Confinement, AClientWithARootOfItsOwnStaysInsideIt) {
  const std::string unshare = unshare_tool();
  const char* flags = ::geteuid() == 0 ? "-m" : "-rm";
  if (unshare.empty() || e2e::run({unshare, flags, "true"}).status != 0)
    GTEST_SKIP() << "no mount namespaces here";
  TempDir root;
  if (e2e::run({unshare, flags, "chroot", root.path(), "/x"}).err.find("Operation not permitted") !=
      std::string::npos)
    GTEST_SKIP() << "chroot is not permitted here";
  // The marker outside R, and its twin at the same name inside R.
  const std::string marker = other_.file("marker.txt");
  other_.write("marker.txt", "outside R");
  ASSERT_EQ(e2e::run({"/bin/mkdir", "-p", root.path() + other_.path()}).status, 0);
  root.write(other_.path().substr(1) + "/marker.txt", "inside R!");
  const std::string bins = client().substr(0, client().rfind('/'));
  std::string script;
  for (const char* dir : {"usr", "proc", "tbin", "res", "work"})
    ASSERT_EQ(::mkdir(root.file(dir).c_str(), 0700), 0);
  for (const char* top : {"bin", "lib", "lib64", "sbin"}) {
    char target[256] = {};
    const std::string from = std::string("/") + top;
    if (::readlink(from.c_str(), target, sizeof target - 1) > 0) {
      ASSERT_EQ(::symlink(target, root.file(top).c_str()), 0);
    } else if (::access(from.c_str(), F_OK) == 0) {
      ASSERT_EQ(::mkdir(root.file(top).c_str(), 0700), 0);
      script += "mount --bind " + from + " " + root.file(top) + " && ";
    }
  }
  ASSERT_EQ(::symlink(marker.c_str(), root.file("work/esc").c_str()), 0);
  const std::string climb = "../../../../../../../.." + marker;
  script += "mount --bind /usr " + root.file("usr") + " && mount --rbind /proc " +
            root.file("proc") + " && mount --bind " + bins + " " + root.file("tbin") +
            " && mount --bind " + resident_.dir() + " " + root.file("res") + " && exec chroot " +
            root.path() +
            " /bin/sh -c 'cd /work && HALYARD_DIR=/res exec /tbin/halyard_test_client find "
            "open:esc read:9 close open:" +
            climb + " read:9 close open:" + marker + " read:9 close'";
  e2e::RunResult run = e2e::run({unshare, flags, "/bin/sh", "-c", script});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_answers(run.out, "read:9 ax=0 n=9 data=inside R!"), 3) << run.out;
  EXPECT_EQ(run.out.find("outside"), std::string::npos) << run.out;
}

}  // namespace
