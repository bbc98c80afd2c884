#include "halyard/posix/command.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "binding/posix/link/resident_dir.h"
#include "halyard/posix/daemon.h"
#include "halyard/posix/shell/shell.h"
#include "halyard/posix/start_options.h"
#include "host/posix/info_options.h"

namespace halyard {
namespace {

using host::posix::Os;
using host::posix::SysResult;

constexpr char kUsage[] =
    "Usage: halyard start [OPTIONS] | serve [OPTIONS] | stop | status | slots [--json | --all] |\n"
    "       trace | played [--hex] | shell [--stop-key KEY] [-- COMMAND [ARG...]]\n"
    "Options: --store-bytes N     room for macro bodies (default 65535)\n"
    "         --trace             record every service call\n"
    "         --fail NAME:N:STATUS  the N-th call of service NAME answers STATUS\n"
    "         --max-sessions N    clients served at once (default 256)\n"
    "         --place-wait MS     how long a client beyond them waits (default 10000)\n"
    "         --trace-records N   calls the trace keeps (default 100000)\n"
    "         --played-records N  runs the played log keeps (default 20000)\n"
    "         --played-bytes N    bytes of bodies the played log keeps (default 1048576)\n"
    "Shell:   --stop-key KEY      the key that ends a running macro (default Ctl])\n"
    "         --esc-wait-ms N     how long a lone Esc waits for a hot key's sequence (default "
    "50)\n";
constexpr char kAlreadyLoadedText[] = "Halyard is already loaded.\n";
constexpr char kNotLoadedText[] = "Halyard is not loaded.\n";
constexpr char kUnloadedText[] = "Halyard unloaded.\n";
constexpr char kNoTraceText[] =
    "Halyard was started without --trace: it records no calls (halyard start --trace does).\n";
constexpr char kHelpPointer[] = "Try 'halyard --help' for more.\n";
constexpr char kBusyText[] =
    "Halyard is loaded but busy: it serves all the connections it may. Try again.\n";
// Where the started resident finds its report pipe, once it has let go of
// every descriptor that it inherited.
constexpr int kReportFd = 3;

void complain(Os& os, const std::string& text) {
  std::string line = "halyard: " + text + "\n";
  (void)os.error_write(line.data(), line.size());
}

constexpr char kHelpRest[] =
    "Also:    halyard --help | --version\n"
    "The resident: keeps the macro store and does the file work of the\n"
    "utilities, in the directory named by HALYARD_DIR.\n"
    "Exit status: 0 success, 1 no resident is loaded (or it could not be\n"
    "loaded, or it runs with other options than those given), 2 usage.\n"
    "Manual page: halyard(1).\n";

// --help and --version as the only argument.
std::optional<int> info_option(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::nullopt;
  static const std::string help = std::string(kUsage) + kHelpRest;
  const char* word = args[0].c_str();
  return host::posix::info_option(host::system_host(), host::Args(&word, 1),
                                  host::posix::ProgramInfo{"halyard", help});
}

// What was not understood and where to learn more; the usage text when
// there was nothing to understand.
int usage(Os& os, const std::string& complaint = "") {
  if (complaint.empty()) {
    (void)os.error_write(kUsage, sizeof kUsage - 1);
  } else {
    complain(os, complaint);
    (void)os.error_write(kHelpPointer, sizeof kHelpPointer - 1);
  }
  return 2;
}

// Reads the child's report: "R" and the process id ready, "A" already
// loaded, "E..." failed.
std::string read_report(Os& os, int fd) {
  std::string report;
  char buffer[256];
  for (;;) {
    SysResult n = os.read(fd, buffer, sizeof buffer);
    if (!n.ok() || n.value <= 0) break;
    report.append(buffer, static_cast<size_t>(n.value));
    if ((report[0] == 'R' && report.back() == '\n') || report[0] == 'A') break;
  }
  return report;
}

// The process id in a ready report, or 0.
int reported_pid(const std::string& report) {
  int pid = 0;
  for (size_t i = 1; i < report.size() && report[i] >= '0' && report[i] <= '9'; ++i)
    pid = pid * 10 + (report[i] - '0');
  return pid;
}

// A resident is loaded in dir already: fine when it runs with what was
// asked, else each option that differs, with the running value.
int already_loaded(Os& os, const std::string& dir, const AskedOptions& asked) {
  host::posix::write_text(os, kAlreadyLoadedText);
  if (asked.given.empty()) return 0;
  std::string answer;
  AskedOptions running;
  if (!admin_request(os, dir, "options", answer) ||
      !parse_start_options(split_words(answer), running).empty()) {
    complain(os, "cannot learn the options of the loaded resident");
    return 1;
  }
  const std::vector<std::string> differences = option_differences(asked, running.values);
  for (const std::string& line : differences) host::posix::write_text(os, line + "\n");
  return differences.empty() ? 0 : 1;
}

// The started resident keeps nothing of its starter: no terminal, no
// standard streams, no other inherited descriptor (a pipe that the starter's
// caller reads would never end), only its report pipe.
void detach(Os& os, int report_fd) {
  (void)os.new_session();
  // The report pipe moves first: a starter whose standard streams were
  // closed hands it over as one of them.
  if (report_fd != kReportFd) (void)os.duplicate(report_fd, kReportFd);
  SysResult null = os.open(host::posix::kCurrentDir, "/dev/null", O_RDWR, 0);
  if (null.ok()) {
    for (int fd = 0; fd <= 2; ++fd) (void)os.duplicate(static_cast<int>(null.value), fd);
    if (null.value > 2) (void)os.close(static_cast<int>(null.value));
  }
  (void)os.close_from(kReportFd + 1);
}

int start(Os& os, const std::string& dir, const AskedOptions& asked, ServeSetup setup) {
  std::string answer;
  if (admin_request(os, dir, "ping", answer) && answer == "ok\n")
    return already_loaded(os, dir, asked);
  if (answer == kBusyAnswer) {
    // Loaded, and no room to ask it anything: starting another is no help.
    host::posix::write_text(os, kBusyText);
    return 1;
  }
  int pipe_fds[2];
  if (SysResult piped = os.pipe(pipe_fds, false); !piped.ok()) {
    complain(os, std::string("pipe: ") + std::strerror(piped.error));
    return 1;
  }
  SysResult pid = os.fork();
  if (!pid.ok()) {
    complain(os, std::string("fork: ") + std::strerror(pid.error));
    return 1;
  }
  if (pid.value == 0) {
    (void)os.close(pipe_fds[0]);
    detach(os, pipe_fds[1]);
    // The grandchild serves, so the resident is never our child to reap.
    SysResult server = os.fork();
    if (!server.ok() || server.value != 0) os.exit_now(server.ok() ? 0 : 1);
    setup.ready_fd = kReportFd;
    setup.leave_directory = true;
    int outcome = serve(os, dir, asked.values.resident, setup);
    os.exit_now(outcome == kServedAndStopped ? 0 : 1);
  }
  (void)os.close(pipe_fds[1]);
  (void)os.wait_child(static_cast<int>(pid.value));
  std::string report = read_report(os, pipe_fds[0]);
  (void)os.close(pipe_fds[0]);
  if (!report.empty() && report[0] == 'R') {
    host::posix::write_text(os, loaded_text(dir, reported_pid(report)));
    return 0;
  }
  if (report == "A") return already_loaded(os, dir, asked);
  complain(os, report.size() > 1 ? report.substr(1) : "the resident did not start");
  return 1;
}

// The process id that the resident of dir wrote, or 0.
int resident_pid(Os& os, const std::string& dir) {
  const std::string path = dir + "/" + host::posix::kPidName;
  SysResult fd = os.open(host::posix::kCurrentDir, path.c_str(), O_RDONLY | O_NOFOLLOW, 0);
  if (!fd.ok()) return 0;
  char text[16] = {};
  SysResult n = os.read(static_cast<int>(fd.value), text, sizeof text - 1);
  (void)os.close(static_cast<int>(fd.value));
  if (!n.ok()) return 0;
  int pid = 0;
  for (const char* p = text; *p >= '0' && *p <= '9' && pid < 10000000; ++p)
    pid = pid * 10 + (*p - '0');
  return pid;
}

// The resident closes its end of the stop's connection as the last thing it
// does; the process itself ends a moment later.
void wait_until_ended(Os& os, int pid) {
  constexpr int kWaitMs = 10000;
  for (int waited = 0; waited < kWaitMs && os.process_running(pid); ++waited)
    (void)os.poll(nullptr, 0, 1);
}

// The commands that ask the resident, by verb and the one word each may
// take, with the admin command that answers them.
struct Query {
  const char* verb;
  const char* flag;  // null: the verb alone
  const char* command;
};

constexpr Query kQueries[] = {
    {"stop", nullptr, "stop"},       {"status", nullptr, "status"},
    {"slots", nullptr, "slots"},     {"slots", "--json", "slots-json"},
    {"slots", "--all", "slots-all"}, {"trace", nullptr, "trace"},
    {"played", nullptr, "played"},   {"played", "--hex", "played-hex"},
};

const Query* find_query(const std::string& verb, const char* flag) {
  for (const Query& q : kQueries) {
    const bool same_flag =
        flag == nullptr ? q.flag == nullptr : q.flag != nullptr && std::strcmp(q.flag, flag) == 0;
    if (verb == q.verb && same_flag) return &q;
  }
  return nullptr;
}

// Whether the resident of dir runs with --trace; true when it cannot say.
bool traces(Os& os, const std::string& dir) {
  std::string answer;
  AskedOptions running;
  if (!admin_request(os, dir, "options", answer) ||
      !parse_start_options(split_words(answer), running).empty())
    return true;
  return running.values.resident.trace;
}

int stop(Os& os, const std::string& dir, bool enterable) {
  std::string answer;
  const int pid = resident_pid(os, dir);
  if (!admin_request(os, dir, "stop", answer, enterable) || answer != "ok\n") {
    if (!enterable) host::posix::write_text(os, answer == kBusyAnswer ? kBusyText : kNotLoadedText);
    return 1;
  }
  if (pid > 0) wait_until_ended(os, pid);
  host::posix::write_text(os, kUnloadedText);
  return enterable ? 1 : 0;
}

int query(Os& os, const std::string& dir, const std::string& command) {
  // A directory that others can enter is named, with why; a stop still
  // reaches a resident there when nobody else can write in it.
  const host::posix::DirectoryCheck place = host::posix::check_resident_directory(os, dir);
  const bool unsafe = place == host::posix::DirectoryCheck::kEnterable ||
                      place == host::posix::DirectoryCheck::kUnsafe;
  if (unsafe) complain(os, dir + " " + host::posix::kUnsafeReason);
  if (command == "stop") {
    if (unsafe && place != host::posix::DirectoryCheck::kEnterable) return 1;
    return stop(os, dir, unsafe);
  }
  if (unsafe) return 1;
  std::string answer;
  if (!admin_request(os, dir, command, answer)) {
    host::posix::write_text(os, answer == kBusyAnswer ? kBusyText : kNotLoadedText);
    return 1;
  }
  if (command == "trace" && answer.empty() && !traces(os, dir)) {
    host::posix::write_text(os, kNoTraceText);
    return 1;
  }
  SysResult written = os.console_write(answer.data(), answer.size());
  return written.ok() ? 0 : 1;
}

// start or serve, with their options.
int load(Os& os, const std::string& dir, const std::vector<std::string>& args) {
  AskedOptions asked;
  const std::string complaint =
      parse_start_options(std::span<const std::string>(args).subspan(1), asked);
  if (!complaint.empty()) return usage(os, complaint);
  ServeSetup setup;
  setup.max_sessions = asked.values.max_sessions;
  setup.place_wait_ms = asked.values.place_wait_ms;
  if (args[0] == "start") return start(os, dir, asked, setup);
  setup.log = true;
  ServeOutcome outcome = serve(os, dir, asked.values.resident, setup);
  if (outcome == kAlreadyLoaded) return already_loaded(os, dir, asked);
  return outcome == kServeFailed ? 1 : 0;
}

int run_shell_command(Os& os, const std::string& dir, const std::vector<std::string>& args) {
  shell::ShellOptions options;
  const std::string complaint =
      shell::parse_shell_options(std::span<const std::string>(args).subspan(1), options);
  if (!complaint.empty()) return usage(os, complaint);
  return shell::run_shell(os, dir, options);
}

}  // namespace

int command_main(Os& os, const std::vector<std::string>& args) {
  if (args.empty()) return usage(os);
  if (const auto status = info_option(args)) return *status;
  const std::string dir = host::posix::resident_directory(os);
  const std::string& verb = args[0];
  if (verb == "start" || verb == "serve") return load(os, dir, args);
  if (verb == "shell") return run_shell_command(os, dir, args);
  if (find_query(verb, nullptr) == nullptr)
    return usage(os, verb.starts_with("-") ? not_understood(verb) : "unknown command " + verb);
  const Query* asked = find_query(verb, args.size() > 1 ? args[1].c_str() : nullptr);
  if (asked == nullptr) return usage(os, not_understood(args[1]));
  if (args.size() > 2 && find_query(verb, args[2].c_str()) != nullptr)
    return usage(os, args[1] + " and " + args[2] + " cannot be combined");
  if (args.size() > 2) return usage(os, not_understood(args[2]));
  return query(os, dir, asked->command);
}

}  // namespace halyard
