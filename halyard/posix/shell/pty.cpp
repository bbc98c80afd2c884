/*
 * Switches the user's terminal to raw mode and back, and starts a command on a new
 * pseudo-terminal. The saved settings and the raw flag are shared by RawTerminal, the exit handler
 * and the signal handler. spawn_on_pty forks; the child goes through exec_on_slave, which becomes
 * the command or exits with 127, while the parent keeps both sides open.
 */
#include "halyard/posix/shell/pty.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace halyard::shell {
namespace {

// Global because exit and signal handlers receive no object; all RawTerminal objects share this
// one state.
struct termios saved_state;
std::atomic<bool> raw_now{false};
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS};

void restore_saved() {
  // The exchange lets only one caller restore, whether restore(), exit or a signal comes first.
  // TCSAFLUSH also discards input not yet read.
  if (raw_now.exchange(false)) (void)tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_state);
}

void restore_and_reraise(int signo) {
  // After restoring, the signal is raised again with its default action, so the parent process
  // sees the real cause of death.
  restore_saved();
  (void)signal(signo, SIG_DFL);
  (void)raise(signo);
}

void install_restore() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  (void)std::atexit(restore_saved);
  for (int signo : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    (void)sigaction(signo, &action, nullptr);
  }
}

// In the child: the slave as its controlling terminal and standard streams.
[[noreturn]] void exec_on_slave(const char* slave_name, const std::vector<std::string>& argv,
                                const std::vector<std::string>& env,
                                const struct termios* settings) {
  // Only a session leader without a controlling terminal can acquire one, so setsid comes before
  // TIOCSCTTY.
  if (setsid() < 0) _exit(127);
  const int slave = open(slave_name, O_RDWR);
  if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) < 0) _exit(127);
  if (settings != nullptr) (void)tcsetattr(slave, TCSANOW, settings);
  struct winsize size {};
  // Standard input is still the user's terminal here; after the dup2 calls below it would be the
  // slave itself.
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) (void)ioctl(slave, TIOCSWINSZ, &size);
  for (int fd = 0; fd < 3; ++fd)
    if (dup2(slave, fd) < 0) _exit(127);
  // A slave numbered 0 to 2 is itself one of the standard streams and must stay open.
  if (slave > 2) (void)close(slave);
  // Ignored signals and the blocked mask survive exec, so both are reset for the command.
  for (int signo = 1; signo < NSIG; ++signo) (void)signal(signo, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  (void)sigprocmask(SIG_SETMASK, &none, nullptr);
  // putenv keeps the pointer instead of copying, so the words must live until exec.
  for (const std::string& word : env) (void)putenv(const_cast<char*>(word.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  (void)execvp(args[0], args.data());
  // Read before the writes, which may change errno.
  const char* why = std::strerror(errno);
  (void)!write(STDERR_FILENO, "halyard shell: cannot run ", 26);
  (void)!write(STDERR_FILENO, args[0], std::strlen(args[0]));
  (void)!write(STDERR_FILENO, ": ", 2);
  (void)!write(STDERR_FILENO, why, std::strlen(why));
  (void)!write(STDERR_FILENO, "\r\n", 2);
  // _exit skips the exit handlers inherited from the parent, restore_saved among them.
  _exit(127);
}

}  // namespace

bool RawTerminal::enter() {
  // A second enter would otherwise save the raw settings as the state to go back to.
  if (raw_now.load()) return true;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_state) != 0) return false;
  install_restore();
  struct termios raw = saved_state;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Set before the change, so that a signal arriving in between still restores.
  raw_now.store(true);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    raw_now.store(false);
    return false;
  }
  return true;
}

void RawTerminal::restore() {
  restore_saved();
}
bool RawTerminal::active() const {
  return raw_now.load();
}
const struct termios& RawTerminal::saved() const {
  return saved_state;
}

int spawn_on_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const struct termios* settings, Child& child) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return errno;
  const char* name = nullptr;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || (name = ptsname(master)) == nullptr) {
    const int e = errno;
    (void)close(master);
    return e;
  }
  // ptsname returns a static buffer that a later call may overwrite, hence the copy.
  const std::string slave_name = name;
  const pid_t pid = fork();
  if (pid < 0) {
    const int e = errno;
    (void)close(master);
    return e;
  }
  if (pid == 0) exec_on_slave(slave_name.c_str(), argv, env, settings);
  // Filled in before the last checks: if one of them fails, the caller gets an error but child
  // already holds the process and its descriptors.
  child.pid = pid;
  child.master = master;
  child.slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int flags = fcntl(master, F_GETFL);
  if (child.slave < 0 || flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  return 0;
}

void pass_window_size(int master) {
  struct winsize size {};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) (void)ioctl(master, TIOCSWINSZ, &size);
}

}  // namespace halyard::shell
