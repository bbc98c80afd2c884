/*
 * Runs programs as child processes, feeds them scripted input and collects their output and exit
 * status, and uses that to start and stop a private resident. run() picks pipes or a
 * pseudo-terminal; either way a ChildPlan is built, the child execs it, and the parent hands its
 * descriptors to pump(), which closes them. PrivateResident takes the same path and ties its
 * children to one directory through HALYARD_DIR.
 */
#include "tests/support/e2e.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "program_paths.h"

namespace e2e {
namespace {

// Monotonic, so setting the wall clock during a run can't stretch or cut a timeout.
int64_t now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// What a forked child needs, built before the fork: between fork and exec
// the child may only make async-signal-safe calls, and allocating there
// can deadlock on a lock another thread held at the fork.
class ChildPlan {
 public:
  // The pointer vectors are filled only once args_ and envs_ are complete: growing a string vector
  // moves its strings and would leave stored pointers dangling. A copy of the plan would still
  // point into the original.
  ChildPlan(const std::vector<std::string>& argv, const RunOptions& options)
      : args_(argv), cwd_(options.cwd) {
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      const std::string_view name = entry.substr(0, entry.find('='));
      const bool replaced = std::any_of(options.env.begin(), options.env.end(),
                                        [&](const auto& kv) { return kv.first == name; });
      // An inherited entry gives way to an override of the same name, so the child doesn't see
      // both values.
      if (!replaced) envs_.emplace_back(entry);
    }
    for (const auto& [name, value] : options.env) envs_.push_back(name + "=" + value);
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : envs_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }

  [[noreturn]] void exec() const {
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) _exit(126);
    // There is no PATH search, and a relative argv[0] is resolved after the chdir, so from cwd.
    // Status 126 means the directory failed, 127 the exec; _exit keeps the parent's exit handlers
    // and buffered output from running twice.
    execve(argv_[0], argv_.data(), envp_.data());
    _exit(127);
  }

 private:
  std::vector<std::string> args_;
  std::vector<std::string> envs_;
  std::string cwd_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Blocks until the child ends; a child killed by SIGKILL (9) gives 137.
int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Feeds input and collects output until both output streams end.
// Drains what is left to read on fd without waiting.
void drain(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    struct pollfd p {
      fd, POLLIN, 0
    };
    if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    out.append(buffer, static_cast<size_t>(n));
  }
}

// On a terminal the output never ends while the test holds the other side
// open, so the child's end is watched for instead. Returns true once reaped.
bool reaped(pid_t pid, int& status) {
  int raw = 0;
  // WNOHANG yields 0 while the child runs, and status stays untouched. Once this returns true the
  // pid must not be waited for again.
  if (waitpid(pid, &raw, WNOHANG) != pid) return false;
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  return true;
}

// Owns the three descriptors and closes them on every way out. Each pass queues a due answer,
// polls, writes pending input and reads what arrived.
void pump(int in_fd, int out_fd, int err_fd, const RunOptions& options, RunResult& result,
          pid_t pid) {
  std::string input = options.input;
  size_t written = 0;
  size_t step = 0;
  // End of the last matched prompt. If "Password: " is asked twice, the second answer waits for
  // the second prompt instead of matching the first again.
  size_t seen = 0;
  const bool keep_open = !options.dialogue.empty();
  // With nothing to send now or later, a child on a pipe gets end of file at once.
  if (input.empty() && !keep_open && in_fd >= 0) {
    close(in_fd);
    in_fd = -1;
  }
  // One deadline covers the whole run, however often output arrives.
  int64_t deadline = now_ms() + options.timeout_ms;
  while (out_fd >= 0 || err_fd >= 0) {
    if (step < options.dialogue.size() && written == input.size()) {
      size_t at = result.out.find(options.dialogue[step].first, seen);
      if (at != std::string::npos) {
        seen = at + options.dialogue[step].first.size();
        struct timespec pause {
          0, 100000000
        };
        nanosleep(&pause, nullptr);
        input += options.dialogue[step++].second;
      }
    }
    // poll skips negative descriptors. Asking for POLLOUT with nothing to write would make it
    // return at once and spin.
    bool want_write = in_fd >= 0 && written < input.size();
    struct pollfd fds[3] = {
        {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {want_write ? in_fd : -1, POLLOUT, 0}};
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0) {
      // The caller collects the killed child, so a timeout shows as status 137.
      kill(pid, SIGKILL);
      break;
    }
    // The 20 ms slices let the exit check run regularly on a terminal. An interrupted poll leaves
    // revents zero, and the pass does nothing more.
    if (poll(fds, 3, options.tty ? std::min(left, 20) : left) < 0 && errno != EINTR) break;
    if (options.tty && reaped(pid, result.status)) {
      // Text written just before the exit may still be waiting in the terminal.
      drain(out_fd, result.out);
      break;
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      bool more = step < options.dialogue.size();
      // Closing a pipe after the last answer is the child's end of file; while dialogue steps
      // remain it stays open.
      if (n < 0 || (written == input.size() && !more && in_fd != out_fd)) {
        close(in_fd);
        in_fd = -1;
      }
    }
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_fd : err_fd;
      // A hang-up counts as well: the read then returns 0 or an error, and the stream is closed.
      if (fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd})
    if (fd >= 0) close(fd);
}

RunResult run_with_pipes(const std::vector<std::string>& argv, const RunOptions& options) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  const ChildPlan plan(argv, options);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    plan.exec();
  }
  // The parent must drop the child's ends, or its own copies would keep the output streams from
  // ever ending.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  RunResult result;
  // Writing to a child that has stopped reading then fails with EPIPE, which pump() handles,
  // instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  pump(in[1], out[0], err[0], options, result, pid);
  result.status = wait_status(pid);
  return result;
}

// Standard input, output and error on one pseudo-terminal; the terminal's
// settings after the run are appended to err as "stty: echo=X icanon=Y".
RunResult run_with_tty(const std::vector<std::string>& argv, const RunOptions& options) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    throw std::runtime_error("no pseudo-terminal");
  std::string slave_name = ptsname(master);
  const ChildPlan plan(argv, options);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A new session has no controlling terminal, so the open that follows can make the slave its
    // own.
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);
    if (slave < 0) _exit(126);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    plan.exec();
  }
  RunResult result;
  // The master is both ends: keys go in, everything shown comes out. An
  // extra copy keeps the terminal alive to read its settings afterwards.
  int keep = dup(master);
  // pump() closes both descriptors it gets, so reading and writing need separate copies.
  int out_copy = dup(master);
  pump(master, out_copy, -1, options, result, pid);
  // Still -1 when pump() ended without reaping the child, as after a timeout.
  if (result.status == -1) result.status = wait_status(pid);
  int watcher = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios t {};
  if (watcher >= 0 && tcgetattr(watcher, &t) == 0) {
    result.err += "stty: echo=" + std::to_string((t.c_lflag & ECHO) ? 1 : 0) +
                  " icanon=" + std::to_string((t.c_lflag & ICANON) ? 1 : 0);
  }
  if (watcher >= 0) close(watcher);
  close(keep);
  return result;
}

}  // namespace

std::string bin(const std::string& name) {
  for (const auto& [program, path] : kProgramPaths)
    if (program == name) return std::string(path);
  // Marks the test as failed but lets it continue with the bare name.
  ADD_FAILURE() << "no program called " << name << " in this build";
  return name;
}

std::string source_path(const std::string& relative) {
  return std::string(HALYARD_SOURCE_DIR) + "/" + relative;
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  return options.tty ? run_with_tty(argv, options) : run_with_pipes(argv, options);
}

PrivateResident::PrivateResident(const std::vector<std::string>& options)
    : dir_(home_.path() + "/resident") {
  std::vector<std::string> argv = {bin("halyard"), "start"};
  argv.insert(argv.end(), options.begin(), options.end());
  RunResult started = e2e::run(argv, RunOptions{.env = env()});
  if (started.status != 0)
    throw std::runtime_error("halyard start failed: " + started.out + started.err);
  running_ = true;
}

// Runs before home_ is destroyed, so the resident stops while its directory still exists.
PrivateResident::~PrivateResident() {
  stop();
}

void PrivateResident::stop() {
  if (!running_) return;
  // Cleared first, so a later stop() or the destructor does nothing.
  running_ = false;
  e2e::run({bin("halyard"), "stop"}, RunOptions{.env = env()});
}

RunResult PrivateResident::halyard(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {bin("halyard")};
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::run(argv, RunOptions{.env = env()});
}

RunResult PrivateResident::run(const std::vector<std::string>& argv, RunOptions options) const {
  options.env.push_back({"HALYARD_DIR", dir_});
  // Qualified, because the member run() hides the free function.
  return e2e::run(argv, options);
}

}  // namespace e2e
