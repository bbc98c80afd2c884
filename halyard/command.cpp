#include "halyard/command.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "binding/resident_dir.h"
#include "halyard/daemon.h"

namespace halyard {
namespace {

constexpr char kUsage[] =
    "Usage: halyard start [OPTIONS] | serve [OPTIONS] | stop | slots [--json | --all] | trace |\n"
    "       played [--hex]\n"
    "Options: --store-bytes N   room for macro bodies (default 65535)\n"
    "         --trace           record every service call\n"
    "         --fail NAME:N:STATUS  the N-th call of service NAME answers STATUS\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

void say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool parse_number(const std::string& text, uint32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return true;
}

bool parse_options(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--store-bytes" && i + 1 < args.size()) {
      if (!parse_number(args[++i], options.store_bytes)) return false;
    } else if (arg == "--fail" && i + 1 < args.size()) {
      FailRule rule;
      if (!parse_fail_rule(args[++i], rule)) return false;
      options.fails.push_back(rule);
    } else {
      return false;
    }
  }
  return true;
}

// Reads the child's report: "R" ready, "A" already loaded, "E..." failed.
std::string read_report(int fd) {
  std::string report;
  char buffer[256];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(buffer, static_cast<size_t>(n));
    if (report[0] == 'R' || report[0] == 'A') break;
  }
  return report;
}

void detach_stdio() {
  int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
}

int start(const std::string& dir, const Options& options) {
  std::string answer;
  if (admin_request(dir, "ping", answer) && answer == "ok\n") {
    say("Halyard is already loaded.\n");
    return 0;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    std::perror("halyard: pipe");
    return 1;
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("halyard: fork");
    return 1;
  }
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ::setsid();
    detach_stdio();
    // The grandchild serves, so the resident is never our child to reap.
    pid_t server = ::fork();
    if (server != 0) _exit(server < 0 ? 1 : 0);
    int outcome = serve(dir, options, pipe_fds[1], false);
    _exit(outcome == kServedAndStopped ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::string report = read_report(pipe_fds[0]);
  ::close(pipe_fds[0]);
  if (report == "R") return 0;
  if (report == "A") {
    say("Halyard is already loaded.\n");
    return 0;
  }
  std::fprintf(stderr, "halyard: %s\n",
               report.size() > 1 ? report.c_str() + 1 : "the resident did not start");
  return 1;
}

// Waits until the resident of dir has let go of its lock.
void wait_until_unloaded(const std::string& dir) {
  for (int i = 0; i < 200; ++i) {
    int fd = ::open(binding::lock_path(dir).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    if (free) return;
    struct timespec pause {
      0, 25000000
    };
    nanosleep(&pause, nullptr);
  }
}

int query(const std::string& dir, const std::string& command) {
  std::string answer;
  if (!admin_request(dir, command, answer) || (command == "stop" && answer != "ok\n")) {
    say("Halyard is not loaded.\n");
    return 1;
  }
  if (command == "stop") {
    wait_until_unloaded(dir);
    return 0;
  }
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int command_main(const std::vector<std::string>& args) {
  if (args.empty()) return usage();
  const std::string dir = binding::resident_directory();
  const std::string& verb = args[0];
  if (verb == "start" || verb == "serve") {
    Options options;
    if (!parse_options(args, options)) return usage();
    if (verb == "start") return start(dir, options);
    ServeOutcome outcome = serve(dir, options, -1, true);
    if (outcome == kAlreadyLoaded) say("Halyard is already loaded.\n");
    return outcome == kServeFailed ? 1 : 0;
  }
  if (args.size() == 2 && verb == "slots" && args[1] == "--json") return query(dir, "slots-json");
  if (args.size() == 2 && verb == "slots" && args[1] == "--all") return query(dir, "slots-all");
  if (args.size() == 2 && verb == "played" && args[1] == "--hex") return query(dir, "played-hex");
  if (args.size() != 1) return usage();
  if (verb == "stop" || verb == "slots" || verb == "trace" || verb == "played")
    return query(dir, verb);
  return usage();
}

}  // namespace halyard
