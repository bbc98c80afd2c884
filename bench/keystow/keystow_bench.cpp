// Loading a 16384-byte macro file dense with tokens (accelerators
// included), end to end. Each benchmark reports the service calls that a
// load makes per second of loading.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/posix/link/host_link.h"
#include "halyard/posix/resident.h"
#include "host/posix/fake_host.h"
#include "keystow/keystow.h"
#include "tests/support/resident_link.h"

namespace {

// Empty until main makes the temporary directory, which comes before any benchmark runs. The path
// is absolute, so the chdir in a child works from any directory.
std::string scratch;
// The bare name is what a load gets as its argument; main appends .ksm when it writes the file.
constexpr char kFileBase[] = "dense";
constexpr size_t kFileSize = 16384;
const char* const kArgv[] = {kFileBase};
const host::Args kArgs(kArgv);

// Each entry closes its own braces, so entries can be joined in any order without one running into
// the next.
const char* const kTokens[] = {"{AccQ}",
                               "{AccF2}",
                               "{AccX}",
                               "{F1}",
                               "{Return}",
                               "ab",
                               "{D12}",
                               "{AltX}",
                               "{CtlPgUp}",
                               "{Alt065}",
                               "{TEXT;10;5;hi}",
                               "{IF;%a;yes;{F2}}",
                               "{LET;%b;text}",
                               "{INPUT;Name;%c}",
                               "{GOSUB;{F3};%a}",
                               "{MENU;{F1};{F2};}",
                               "{TYPE;%a}",
                               "{CharIn}",
                               "xyz",
                               "{Esc}",
                               "{AccF10}",
                               "{IF;1;2;no;{F4}}",
                               "{Home}",
                               "{acc7}"};

// Thirty macros whose bodies fill the file to exactly 16384 bytes.
std::string dense_file() {
  // Rounds down: 16384 / 30 gives 546, so the first 29 macros take about 15834 bytes and the last
  // one absorbs the remainder, about 550.
  const size_t per_macro = kFileSize / 30;
  std::string text;
  // Runs on across macros, so that they do not all begin with the same tokens.
  size_t token = 0;
  for (int slot = 0; slot < 30; ++slot) {
    std::string macro =
        "!{F" + std::to_string(slot % 10 + 1) + "} <xMacro " + std::to_string(slot) + ">\n";
    // The 2 keeps room for the closing "*\n". The last macro measures what is really left, because
    // a line break added just at the limit can make an earlier macro one byte too long.
    const size_t end = slot == 29 ? kFileSize - text.size() - 2 : per_macro - 2;
    std::string line;
    while (macro.size() + line.size() < end) {
      std::string next = kTokens[token++ % std::size(kTokens)];
      // A token that no longer fits is replaced by plain letters of the exact length left; cutting
      // it short would leave a brace open.
      if (macro.size() + line.size() + next.size() > end)
        next.assign(end - macro.size() - line.size(), 'q');
      line += next;
      if (line.size() > 60) {
        macro += line + "\n";
        line.clear();
      }
    }
    text += macro + line + "*\n";
  }
  // Trims the one byte by which a final line break can overshoot.
  text.resize(kFileSize, '\n');
  return text;
}

// Runs argv[0] by its path, since execv does not search PATH, and returns the exit status: 126 for
// a failed chdir, 127 for a failed execv, -1 when a signal ended the child.
int run_program(const std::vector<std::string>& argv, bool quiet) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(scratch.c_str()) != 0) _exit(126);
    if (quiet) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit skips the exit handlers and the stdio buffers that the child inherited from the
    // benchmark process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string bin(const char* name) {
  return std::string(HALYARD_BIN_DIR) + "/" + name;
}

// The service calls of one load, counted in-process.
long calls_per_load() {
  // The static runs its load once, on the first report. That comes after a timing loop, so the
  // counting load is not timed.
  static long calls = [] {
    halyard::Resident resident(host::posix::system_os(), {});
    support::ResidentLink link(resident, host::posix::kCurrentDir);
    binding::Binding b(link);
    host::FakeHost console;
    keystow::run(b, console, kArgs);
    return static_cast<long>(link.far_calls());
  }();
  return calls;
}

void report(benchmark::State& state) {
  state.counters["calls"] = static_cast<double>(calls_per_load());
  // kIsRate divides the total by the measured time: 500 calls a load over 100 loads in 2 seconds
  // would show 25000.
  state.counters["calls/s"] = benchmark::Counter(
      static_cast<double>(calls_per_load() * state.iterations()), benchmark::Counter::kIsRate);
}

// The built program, a process per load, as a user runs it.
void BM_KeystowProgram(benchmark::State& state) {
  for (auto _ : state)
    if (run_program({bin("keystow"), kFileBase}, true) != 0) state.SkipWithError("keystow failed");
  report(state);
}
// The work is done in child processes, which this process's own CPU time would miss, hence real
// time.
BENCHMARK(BM_KeystowProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same load in this process over the host link: the transport without
// the process start.
void BM_KeystowHostLink(benchmark::State& state) {
  host::FakeHost console;
  for (auto _ : state) {
    // A new link and binding for each load: a binding keeps its first discovery answer and never
    // gives back reserved storage, so reusing one would change what is measured.
    host::posix::HostLink link(host::posix::system_os());
    binding::Binding b(link);
    if (keystow::run(b, console, kArgs) != 0) state.SkipWithError("load failed");
  }
  report(state);
}
BENCHMARK(BM_KeystowHostLink)->Unit(benchmark::kMillisecond)->UseRealTime();

// The compiler and the resident's dispatcher alone, with no transport.
void BM_KeystowInProcessResident(benchmark::State& state) {
  // Built before the loop and shared by all loads, so its construction is not timed; it has to
  // outlive the links that use it.
  halyard::Resident resident(host::posix::system_os(), {});
  host::FakeHost console;
  for (auto _ : state) {
    support::ResidentLink link(resident, host::posix::kCurrentDir);
    binding::Binding b(link);
    if (keystow::run(b, console, kArgs) != 0) state.SkipWithError("load failed");
  }
  report(state);
}
BENCHMARK(BM_KeystowInProcessResident)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/keystow-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  scratch = pattern;
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first load.
  std::ofstream(scratch + "/" + kFileBase + ".ksm", std::ios::binary) << dense_file();
  // Set before the resident starts, so that start, the loads and stop all inherit the same
  // directory.
  setenv("HALYARD_DIR", (scratch + "/resident").c_str(), 1);
  // The in-process loads name the file relative to the current directory, so this process has to
  // move there too.
  if (chdir(scratch.c_str()) != 0) return 1;
  if (run_program({bin("halyard"), "start"}, false) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  run_program({bin("halyard"), "stop"}, false);
  // Comes after the stop, as the resident's directory lies inside scratch.
  std::string cleanup = "rm -rf " + scratch;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
