// PBKCONV reads its input one byte per service call: the cost of a call
// sets the speed of a conversion.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "halyard/posix/resident.h"
#include "host/posix/fake_host.h"
#include "pbkconv/pbkconv.h"
#include "tests/support/resident_link.h"

namespace {

// 2000 entries of three lines each, about 150 KB.
std::string phone_book_text() {
  std::string text;
  char line[160];
  for (int i = 0; i < 2000; ++i) {
    // 7919 has no factor in common with 10000, so the 2000 surnames are distinct and out of order:
    // entries 1 and 2 get 7919 and 5838. All numbers keep a fixed width, which makes every entry
    // 76 bytes and the text 152000.
    std::snprintf(
        line, sizeof line,
        "Surname%04d, Given Name\n%3d Harbour Road, Portsmouth\nTel 023 9281 %04d\n----\n",
        (i * 7919) % 10000, 100 + i % 900, i);
    text += line;
  }
  return text;
}

// Owns a temporary directory holding in.txt and removes it with everything in it at the end of the
// benchmark function. The text is kept because its size is the byte count for report().
struct Scratch {
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pbkconv-bench-XXXXXX").string();
    // mkdtemp returns a pointer into pattern, so the name is copied before pattern goes away.
    dir = ::mkdtemp(pattern.data());
    text = phone_book_text();
    std::ofstream(dir + "/in.txt", std::ios::binary) << text;
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string dir;
  std::string text;
};

// The directory and HALYARD_DIR change in the child alone, so this process keeps its own. Returns
// the exit status, 126 for a failed chdir, 127 for a failed execv, or -1 when a signal ended the
// child.
int spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::string& home) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    ::setenv("HALYARD_DIR", home.c_str(), 1);
    // Opened for both directions, as one descriptor serves as input and output; error messages
    // stay visible.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The steady clock does not jump when the system time is set, so differences are real durations.
int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Wall time per input byte over the whole loop, and the throughput.
void report(benchmark::State& state, size_t bytes, int64_t elapsed_ns) {
  // The library derives the throughput from its own timer, while ns_per_byte uses the caller's
  // clock: 152000 bytes converted in 0.152 s make 1000 ns per byte.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  if (state.iterations() > 0)
    state.counters["ns_per_byte"] =
        static_cast<double>(elapsed_ns) / static_cast<double>(state.iterations() * bytes);
}

void BM_ConvertAgainstLiveResident(benchmark::State& state) {
  Scratch scratch;
  const std::string bin = HALYARD_BIN_DIR;
  const std::string home = scratch.dir + "/resident";
  if (spawn({bin + "/halyard", "start"}, scratch.dir, home) != 0) {
    state.SkipWithError("halyard start failed");
    return;
  }
  const int64_t start = now_ns();
  for (auto _ : state) {
    // Each conversion starts without an output file; a missing one is no error here, so the first
    // pass needs no special case.
    std::filesystem::remove(scratch.dir + "/out.pbk");
    if (spawn({bin + "/pbkconv", "in.txt", "out", "n"}, scratch.dir, home) != 0) {
      state.SkipWithError("pbkconv failed");
      // Leaves the loop without returning, so the resident is still stopped below.
      break;
    }
  }
  // Taken before the stop, which would otherwise count as conversion time.
  const int64_t elapsed = now_ns() - start;
  spawn({bin + "/halyard", "stop"}, scratch.dir, home);
  report(state, scratch.text.size(), elapsed);
}
BENCHMARK(BM_ConvertAgainstLiveResident)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same conversion with the resident's services called in-process: what
// the converter and the services cost without the link between processes.
void BM_ConvertInProcess(benchmark::State& state) {
  Scratch scratch;
  // One resident serves all iterations, while the link and the binding are made anew for each.
  halyard::Resident resident(host::posix::system_os(), halyard::Options{});
  const int64_t start = now_ns();
  for (auto _ : state) {
    std::filesystem::remove(scratch.dir + "/out.pbk");
    auto link =
        std::make_unique<support::ResidentLink>(resident, support::open_directory(scratch.dir));
    binding::Binding b(*link);
    host::FakeHost console;
    // No program name in front, unlike the argument list given to spawn().
    const char* args[] = {"in.txt", "out", "n"};
    if (pbkconv::run(b, console, args) != 0) state.SkipWithError("conversion failed");
  }
  report(state, scratch.text.size(), now_ns() - start);
}
BENCHMARK(BM_ConvertInProcess)->Unit(benchmark::kMillisecond);

}  // namespace

// No shared setup is needed: each benchmark makes its own scratch directory and resident.
BENCHMARK_MAIN();
