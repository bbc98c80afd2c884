// The resident's own failure paths, in this process: its system calls go
// through a FakeOs that fails the one a case names.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "binding/binding.h"
#include "binding/posix/link/host_link.h"
#include "halyard/posix/daemon.h"
#include "host/posix/fake_os.h"
#include "tests/support/e2e.h"

namespace {

using host::posix::FakeOs;
using host::posix::Op;

std::string text_of(int error) {
  return std::strerror(error);
}

// What a starter reads from the report pipe: everything until it closes.
std::string read_all(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

struct Daemon : ::testing::Test {
  e2e::TempDir home;
  std::string dir = home.file("r");
  FakeOs os;

  // Runs the resident on its own thread until it is stopped.
  class Running {
   public:
    Running(FakeOs& os, const std::string& dir, halyard::ServeSetup setup) {
      int ready[2];
      if (pipe(ready) != 0) return;
      setup.ready_fd = ready[1];
      thread_ = std::thread([&os, dir, setup, this] {
        outcome_ = halyard::serve(os, dir, halyard::Options{}, setup);
      });
      char c = 0;
      ready_ = read(ready[0], &c, 1) == 1 && c == 'R';
      close(ready[0]);
      dir_ = dir;
    }
    ~Running() { stop(); }
    bool ready() const { return ready_; }
    // Stops it; the outcome of serve.
    int stop() {
      if (thread_.joinable()) {
        std::string answer;
        halyard::admin_request(host::posix::system_os(), dir_, "stop", answer);
        thread_.join();
      }
      return outcome_;
    }

   private:
    std::thread thread_;
    bool ready_ = false;
    std::string dir_;
    int outcome_ = -1;
  };
};

struct StartFailure {
  Op op;
  int error;
  std::string reason;  // DIR stands for the directory's name
  bool lock_taken;     // a lock file that was never held is left alone
  const char* what;
};

class DaemonStart : public Daemon, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(DaemonStart, AFailedStepIsReportedAndLeavesNothingBehind) {
  const StartFailure& c = GetParam();
  os.fail(c.op, 1, c.error);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  halyard::ServeSetup setup;
  setup.ready_fd = ready[1];
  setup.log = true;
  EXPECT_EQ(halyard::serve(os, dir, halyard::Options{}, setup), halyard::kServeFailed);
  close(ready[1]);
  std::string reason = c.reason;
  if (size_t at = reason.find("DIR"); at != std::string::npos) reason.replace(at, 3, dir);
  reason += text_of(c.error);
  EXPECT_EQ(read_all(ready[0]), "E" + reason);
  close(ready[0]);
  EXPECT_EQ(os.errors(), "halyard: " + reason + "\n");
  EXPECT_FALSE(home.exists("r/socket"));
  EXPECT_FALSE(home.exists("r/pid"));
  if (c.lock_taken) {
    EXPECT_FALSE(home.exists("r/lock"));
  }
  // Nothing held either: a resident loads there next.
  FakeOs fresh;
  Running next(fresh, dir, {});
  EXPECT_TRUE(next.ready());
  EXPECT_EQ(next.stop(), halyard::kServedAndStopped);
}

INSTANTIATE_TEST_SUITE_P(
    Daemon, DaemonStart,
    ::testing::Values(
        StartFailure{Op::kMakeDirectory, EACCES, "cannot create DIR: ", true, "make directory"},
        StartFailure{Op::kLock, ENOLCK, "cannot lock: ", false, "lock"},
        StartFailure{Op::kSharedCreate, ENOMEM, "cannot create the memory image: ", true,
                     "create the memory image"},
        StartFailure{Op::kSocket, EMFILE, "socket: ", true, "socket"},
        StartFailure{Op::kBind, EADDRINUSE, "cannot listen on DIR/socket: ", true, "bind"},
        StartFailure{Op::kListen, ENOBUFS, "cannot listen on DIR/socket: ", true, "listen"}),
    e2e::kByWhat);

TEST_F(Daemon, FailedAcceptsAreWaitedOutAndTheClientIsServedLater) {
  // Out of descriptors twice: the resident pauses, then takes the client.
  os.fail(Op::kAccept, 1, EMFILE);
  os.fail(Op::kAccept, 2, EMFILE);
  halyard::ServeSetup setup;
  setup.log = true;
  Running running(os, dir, setup);
  ASSERT_TRUE(running.ready());
  std::string answer;
  EXPECT_TRUE(halyard::admin_request(host::posix::system_os(), dir, "ping", answer));
  EXPECT_EQ(answer, "ok\n");
  EXPECT_GE(os.calls(Op::kAccept), 3);
  EXPECT_EQ(running.stop(), halyard::kServedAndStopped);
  std::string log = os.errors();
  EXPECT_NE(log.find("halyard: cannot accept a connection: " + text_of(EMFILE) +
                     "; accepting again shortly\n"),
            std::string::npos)
      << log;
}

TEST_F(Daemon, AClientWhoseSessionCannotStartWaitsAndIsServed) {
  os.fail(Op::kThreadStart, 1, EAGAIN);
  os.fail(Op::kThreadStart, 2, EAGAIN);
  halyard::ServeSetup setup;
  setup.log = true;
  Running running(os, dir, setup);
  ASSERT_TRUE(running.ready());
  setenv("HALYARD_DIR", dir.c_str(), 1);
  {
    host::posix::HostLink link(host::posix::system_os());
    binding::Binding b(link);
    EXPECT_EQ(b.ResidentFind(), 1);  // held, not refused, until a thread could start
  }
  unsetenv("HALYARD_DIR");
  EXPECT_GE(os.calls(Op::kThreadStart), 3);
  std::string status;
  EXPECT_TRUE(halyard::admin_request(host::posix::system_os(), dir, "status", status));
  EXPECT_NE(status.find("refused 0\n"), std::string::npos) << status;
  EXPECT_EQ(running.stop(), halyard::kServedAndStopped);
  std::string log = os.errors();
  EXPECT_NE(log.find("halyard: cannot start a session: " + text_of(EAGAIN)), std::string::npos)
      << log;
}

TEST_F(Daemon, ACommandThatCannotBeStartedIsAnsweredBusy) {
  os.fail(Op::kThreadStart, 1, EAGAIN);
  Running running(os, dir, {});
  ASSERT_TRUE(running.ready());
  std::string answer;
  EXPECT_FALSE(halyard::admin_request(host::posix::system_os(), dir, "status", answer));
  EXPECT_EQ(answer, halyard::kBusyAnswer);
  // And the stop needs no thread.
  os.fail(Op::kThreadStart, 2, EAGAIN);
  EXPECT_EQ(running.stop(), halyard::kServedAndStopped);
}

}  // namespace
