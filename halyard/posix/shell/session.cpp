#include "halyard/posix/shell/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace halyard::shell {
namespace {

int signal_write_fd = -1;
constexpr int kWatchedSignals[] = {SIGWINCH, SIGCHLD, SIGTERM, SIGHUP,
                                   SIGINT,   SIGQUIT, SIGTSTP, SIGCONT};
constexpr size_t kChunk = 65536;
// Output taken from the command while the user's terminal is behind.
constexpr size_t kUserBacklog = 1 << 20;

void note_signal(int signo) {
  const int saved = errno;
  const auto byte = static_cast<uint8_t>(signo);
  (void)!write(signal_write_fd, &byte, 1);
  errno = saved;
}

int exit_status_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Written bytes are let go of once they are most of the buffer.
constexpr size_t kOutboxCompact = 65536;

}  // namespace

void Outbox::consume(size_t count) {
  head_ += count;
  if (head_ == bytes_.size()) {
    clear();
  } else if (head_ >= kOutboxCompact && head_ * 2 >= bytes_.size()) {
    bytes_.erase(0, head_);
    head_ = 0;
  }
}

void Outbox::clear() {
  bytes_.clear();
  head_ = 0;
}

Session::Session(const KeyTable& table, int64_t hold_ms) : reader_(table, hold_ms) {}

int64_t Session::now_ms() {
  struct timespec t {};
  (void)clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

bool Session::window_size(int& rows, int& columns) {
  struct winsize size {};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

int Session::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  if (pipe2(signal_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return errno;
  signal_write_fd = signal_pipe_[1];
  for (int signo : kWatchedSignals) {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(signo, &action, nullptr) != 0) return errno;
  }
  const bool raw = raw_.enter();
  const int error = spawn_on_pty(argv, env, raw ? &raw_.saved() : nullptr, child_);
  if (error != 0) raw_.restore();
  return error;
}

size_t Session::unread_input() const {
  int queued = 0;
  if (ioctl(child_.slave, FIONREAD, &queued) != 0) queued = 0;
  return static_cast<size_t>(queued) + to_pty_.size();
}

bool Session::command_modes(tcflag_t& modes) const {
  struct termios t {};
  if (tcgetattr(child_.slave, &t) != 0) return false;
  modes = t.c_lflag;
  return true;
}

bool Session::command_in_front() const {
  return tcgetpgrp(child_.master) == child_.pid;
}

void Session::flush_user() {
  while (!to_user_.empty()) {
    const ssize_t n = write(STDOUT_FILENO, to_user_.data(), to_user_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      user_open_ = false;
      to_user_.clear();
      return;
    }
    to_user_.consume(static_cast<size_t>(n));
  }
}

void Session::pass_to_user(const char* bytes, size_t count) {
  while (to_user_.empty() && user_open_ && count > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      user_open_ = false;
      return;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  if (user_open_) to_user_.append({bytes, count});
}

void Session::flush_command() {
  while (!to_pty_.empty()) {
    const ssize_t n = write(child_.master, to_pty_.data(), to_pty_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      to_pty_.clear();
      return;
    }
    to_pty_.consume(static_cast<size_t>(n));
  }
}

void Session::pass_events(std::vector<InputEvent>& events, KeyUser* user) {
  for (InputEvent& e : events)
    if (!e.is_key || user == nullptr || !user->user_key(e.key)) to_pty_.append(e.bytes);
  events.clear();
}

bool Session::read_user(KeyUser* user) {
  uint8_t buffer[4096];
  const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  std::vector<InputEvent> events;
  reader_.feed({buffer, static_cast<size_t>(n)}, now_ms(), events);
  pass_events(events, user);
  return true;
}

bool Session::read_command(KeyUser* user) {
  uint8_t buffer[kChunk];
  const ssize_t n = read(child_.master, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;  // EIO: every holder of the other side has gone
  const std::span<const uint8_t> bytes{buffer, static_cast<size_t>(n)};
  const int64_t now = now_ms();
  for (int q = watch_.feed(bytes); q > 0; --q) reader_.expect_reply(now);
  if (!hold_output_) pass_to_user(reinterpret_cast<const char*>(buffer), bytes.size());
  if (user != nullptr) user->command_output(bytes);
  return true;
}

// What the command wrote before it ended.
void Session::drain_command() {
  char buffer[kChunk];
  for (;;) {
    const ssize_t n = read(child_.master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pass_to_user(buffer, static_cast<size_t>(n));
  }
}

void Session::handle_signals(KeyUser* user) {
  uint8_t signals[64];
  const ssize_t n = read(signal_pipe_[0], signals, sizeof signals);
  for (ssize_t i = 0; i < n; ++i) {
    const int signo = signals[i];
    if (signo == SIGWINCH) {
      pass_window_size(child_.master);
      int rows = 0, columns = 0;
      if (user != nullptr && window_size(rows, columns)) user->resized(rows, columns);
    } else if (signo == SIGCHLD) {
      int status = 0;
      if (!child_done_ && waitpid(child_.pid, &status, WNOHANG) == child_.pid) {
        child_done_ = true;
        wait_status_ = status;
      }
    } else if (signo == SIGTSTP) {
      // Stopped from outside: the user's terminal as it was until we go on.
      raw_.restore();
      (void)kill(getpid(), SIGSTOP);
    } else if (signo == SIGCONT) {
      (void)raw_.enter();
      pass_window_size(child_.master);
    } else if (signo == SIGINT || signo == SIGQUIT) {
      const pid_t group = tcgetpgrp(child_.master);
      (void)kill(group > 0 ? -group : child_.pid, signo);
    } else {
      // SIGTERM, SIGHUP: the command's terminal hangs up, and we end.
      (void)kill(-child_.pid, SIGHUP);
      (void)kill(child_.pid, SIGHUP);
      raw_.restore();
      (void)signal(signo, SIG_DFL);
      (void)raise(signo);
    }
  }
}

int Session::run(KeyUser* user) {
  std::vector<InputEvent> events;
  while (command_open_) {
    const int64_t now = now_ms();
    reader_.expire(now, events);
    pass_events(events, user);
    int64_t wait = user != nullptr ? user->work(now) : -1;
    const int64_t due = reader_.deadline();
    if (due >= 0 && (wait < 0 || due - now < wait)) wait = due > now ? due - now : 0;
    flush_command();
    if (to_user_.size() > 0) flush_user();
    if (user != nullptr) user->typed_sent();
    struct pollfd fds[4] = {};
    int count = 0;
    fds[count++] = {signal_pipe_[0], POLLIN, 0};
    // The command's output waits while the user's terminal is behind.
    const bool room = to_user_.size() < kUserBacklog;
    fds[count++] = {child_.master,
                    static_cast<short>((room ? POLLIN : 0) | (to_pty_.empty() ? 0 : POLLOUT)), 0};
    fds[count++] = {user_open_ ? STDIN_FILENO : -1, POLLIN, 0};
    const int extra = user != nullptr ? user->descriptor() : -1;
    fds[count++] = {extra, POLLIN, 0};
    if (!to_user_.empty()) wait = wait < 0 || wait > 10 ? 10 : wait;
    // Once the command has ended, only what it left behind is read.
    if (child_done_) wait = 0;
    if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait)) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) handle_signals(user);
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) user_open_ = read_user(user) && user_open_;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) command_open_ = read_command(user);
    if (extra >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR)))
      user->descriptor_ready(now_ms());
    // The command has ended and nothing more will come: a holder of the
    // terminal left behind in the background does not keep us here.
    if (child_done_ && !(fds[1].revents & POLLIN)) break;
  }
  hold_output_ = false;
  drain_command();
  flush_user();
  raw_.restore();
  if (!child_done_) {
    int status = 0;
    while (waitpid(child_.pid, &status, 0) < 0 && errno == EINTR) {
    }
    wait_status_ = status;
  }
  (void)close(child_.master);
  (void)close(child_.slave);
  return exit_status_of(wait_status_);
}

}  // namespace halyard::shell
