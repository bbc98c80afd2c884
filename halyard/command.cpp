/*
 * Turns the words of a command line into an exit status, either by running the resident or by
 * sending a request to one that already runs. Starting in the background forks twice, and the
 * first process waits on a pipe until the grandchild reports that it is ready, was not needed or
 * failed. Serving in the foreground calls the same serve function without forking. The remaining
 * verbs each become one request, whose answer is printed, except that a stop waits for the process
 * to end. Both sides meet through the resident's directory, which is looked up once per command.
 */
#include "halyard/command.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "halyard/daemon.h"
#include "host/posix/info_options.h"
#include "host/posix/link/resident_dir.h"

namespace halyard {
namespace {

using host::posix::Os;
using host::posix::SysResult;

constexpr char kUsage[] =
    "Usage: halyard start [OPTIONS] | serve [OPTIONS] | stop | status | slots [--json | --all] |\n"
    "       trace | played [--hex]\n"
    "Options: --store-bytes N   room for macro bodies (default 65535)\n"
    "         --trace           record every service call\n"
    "         --fail NAME:N:STATUS  the N-th call of service NAME answers STATUS\n"
    "         --max-sessions N  clients served at once (default 256)\n";
constexpr char kAlreadyLoadedText[] = "Halyard is already loaded.\n";
constexpr char kNotLoadedText[] = "Halyard is not loaded.\n";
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
    "loaded), 2 usage.\n"
    "Manual page: halyard(1).\n";

// --help and --version as the only argument.
std::optional<int> info_option(const std::vector<std::string>& args) {
  // With more words, as in "start --help", the option parser gets them and answers with the usage
  // text.
  if (args.size() != 1) return std::nullopt;
  static const std::string help = std::string(kUsage) + kHelpRest;
  const char* word = args[0].c_str();
  return host::posix::info_option(host::system_host(), host::Args(&word, 1),
                                  host::posix::ProgramInfo{"halyard", help});
}

int usage(Os& os) {
  (void)os.error_write(kUsage, sizeof kUsage - 1);
  return 2;
}

// Takes decimal digits only. Nine digits give at most 999999999, which fits 32 bits, so the loop
// needs no overflow check. On failure value may hold a part: "12x" leaves 12.
bool parse_number(const std::string& text, uint32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return true;
}

bool parse_options(const std::vector<std::string>& args, Options& options, ServeSetup& setup) {
  // Word 0 is the verb. An option that needs a value but stands last matches no branch with a
  // value and is refused.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--store-bytes" && i + 1 < args.size()) {
      if (!parse_number(args[++i], options.store_bytes)) return false;
    } else if (arg == "--max-sessions" && i + 1 < args.size()) {
      // A limit of 0 sessions is refused, while 0 store bytes passes here.
      if (!parse_number(args[++i], setup.max_sessions) || setup.max_sessions == 0) return false;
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
std::string read_report(Os& os, int fd) {
  std::string report;
  char buffer[256];
  for (;;) {
    SysResult n = os.read(fd, buffer, sizeof buffer);
    if (!n.ok() || n.value <= 0) break;
    report.append(buffer, static_cast<size_t>(n.value));
    // These two reports are complete in one byte. An "E" report carries a message that may come in
    // pieces, so it is read until the pipe ends.
    if (report[0] == 'R' || report[0] == 'A') break;
  }
  return report;
}

// The started resident keeps nothing of its starter: no terminal, no
// standard streams, no other inherited descriptor (a pipe that the starter's
// caller reads would never end), only its report pipe.
void detach(Os& os, int report_fd) {
  (void)os.new_session();
  SysResult null = os.open(host::posix::kCurrentDir, "/dev/null", O_RDWR, 0);
  if (null.ok()) {
    for (int fd = 0; fd <= 2; ++fd) (void)os.duplicate(static_cast<int>(null.value), fd);
    // If the starter had a standard stream closed, /dev/null may itself have opened as 0, 1 or 2,
    // and closing it would undo that stream.
    if (null.value > 2) (void)os.close(static_cast<int>(null.value));
  }
  // Must follow the close above. With pipe ends 3 and 4, the child has closed 3, so /dev/null can
  // open there; closing it after this copy would close the report pipe.
  if (report_fd != kReportFd) (void)os.duplicate(report_fd, kReportFd);
  (void)os.close_from(kReportFd + 1);
}

int start(Os& os, const std::string& dir, const Options& options, ServeSetup setup) {
  std::string answer;
  // Only a shortcut: another starter can still win between this ping and the fork, and then the
  // "A" report below gives the same answer.
  if (admin_request(os, dir, "ping", answer) && answer == "ok\n") {
    host::posix::write_text(os, kAlreadyLoadedText);
    return 0;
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
    // The middle process leaves at once. If this fork fails, nothing is written to the pipe, and
    // the starter sees an empty report.
    if (!server.ok() || server.value != 0) os.exit_now(server.ok() ? 0 : 1);
    setup.ready_fd = kReportFd;
    setup.leave_directory = true;
    int outcome = serve(os, dir, options, setup);
    // The grandchild must not return into the caller's code, which belongs to the first process.
    os.exit_now(outcome == kServedAndStopped ? 0 : 1);
  }
  (void)os.close(pipe_fds[1]);
  (void)os.wait_child(static_cast<int>(pid.value));
  // The starter's own write end has to be closed by now, or a resident that died silently would
  // leave this read waiting forever.
  std::string report = read_report(os, pipe_fds[0]);
  (void)os.close(pipe_fds[0]);
  if (report == "R") return 0;
  if (report == "A") {
    host::posix::write_text(os, kAlreadyLoadedText);
    return 0;
  }
  // The leading "E" is cut off; an empty report, or an "E" alone, gets the general text.
  complain(os, report.size() > 1 ? report.substr(1) : "the resident did not start");
  return 1;
}

// The process id that the resident of dir wrote, or 0.
int resident_pid(Os& os, const std::string& dir) {
  const std::string path = dir + "/" + host::posix::kPidName;
  // A symbolic link in place of the file is not followed and counts as no process id.
  SysResult fd = os.open(host::posix::kCurrentDir, path.c_str(), O_RDONLY | O_NOFOLLOW, 0);
  if (!fd.ok()) return 0;
  // The last byte stays zero, so the digit scan below ends inside the array even when the file
  // fills the rest.
  char text[16] = {};
  SysResult n = os.read(static_cast<int>(fd.value), text, sizeof text - 1);
  (void)os.close(static_cast<int>(fd.value));
  if (!n.ok()) return 0;
  int pid = 0;
  // Stops at the first other character, so "1234\n" gives 1234. The limit is tested before each
  // digit is added, which keeps the result at 99999999 or less, within an int.
  for (const char* p = text; *p >= '0' && *p <= '9' && pid < 10000000; ++p)
    pid = pid * 10 + (*p - '0');
  return pid;
}

// The resident closes its end of the stop's connection as the last thing it
// does; the process itself ends a moment later.
void wait_until_ended(Os& os, int pid) {
  constexpr int kWaitMs = 10000;
  // Each poll has no descriptors and serves as a sleep of 1 ms. After about ten seconds the wait
  // is given up without an error.
  for (int waited = 0; waited < kWaitMs && os.process_running(pid); ++waited)
    (void)os.poll(nullptr, 0, 1);
}

int query(Os& os, const std::string& dir, const std::string& command) {
  std::string answer;
  // Read before the request is sent, because the file cannot be relied on once the resident has
  // ended.
  const int pid = command == "stop" ? resident_pid(os, dir) : 0;
  if (!admin_request(os, dir, command, answer) || (command == "stop" && answer != "ok\n")) {
    host::posix::write_text(os, kNotLoadedText);
    return 1;
  }
  if (command == "stop") {
    // Without a readable process id the stop still succeeds, only without the wait.
    if (pid > 0) wait_until_ended(os, pid);
    return 0;
  }
  SysResult written = os.console_write(answer.data(), answer.size());
  return written.ok() ? 0 : 1;
}

}  // namespace

int command_main(Os& os, const std::vector<std::string>& args) {
  if (args.empty()) return usage(os);
  // Comes before the directory lookup, so help and version do not depend on it.
  if (const auto status = info_option(args)) return *status;
  const std::string dir = host::posix::resident_directory(os);
  const std::string& verb = args[0];
  if (verb == "start" || verb == "serve") {
    Options options;
    ServeSetup setup;
    if (!parse_options(args, options, setup)) return usage(os);
    if (verb == "start") return start(os, dir, options, setup);
    setup.log = true;
    ServeOutcome outcome = serve(os, dir, options, setup);
    if (outcome == kAlreadyLoaded) host::posix::write_text(os, kAlreadyLoadedText);
    // A resident that is already loaded counts as success, as it does for start.
    return outcome == kServeFailed ? 1 : 0;
  }
  if (args.size() == 2 && verb == "slots" && args[1] == "--json")
    return query(os, dir, "slots-json");
  if (args.size() == 2 && verb == "slots" && args[1] == "--all") return query(os, dir, "slots-all");
  if (args.size() == 2 && verb == "played" && args[1] == "--hex")
    return query(os, dir, "played-hex");
  // The two-word forms are used up here, so an extra word after any other verb is a usage error.
  if (args.size() != 1) return usage(os);
  // The verb itself is sent as the request, so only words listed here may reach the resident.
  if (verb == "stop" || verb == "status" || verb == "slots" || verb == "trace" || verb == "played")
    return query(os, dir, verb);
  return usage(os);
}

}  // namespace halyard
