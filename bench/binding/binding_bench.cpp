// The cost of a service call over the real transport, beside the floor of
// a raw shared-memory doorbell between two processes, a cache line passed
// back and forth between two processes, and a Unix-socket round trip; and
// one-byte FileRead calls, as the phone-book converter makes them.
// With HALYARD_BENCH_CPUS=A,B the benchmark runs on processor A and the
// resident and every partner process on processor B.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "binding/binding.h"
#include "binding/macro_services.h"
#include "binding/posix/link/doorbell.h"
#include "binding/posix/link/host_link.h"
#include "host/posix/os.h"
#include "protocol/layout.h"

namespace {

// Directory for this run's files, set in main before any benchmark runs.
std::string scratch;
// Negative means that partner processes are not pinned.
int partner_cpu = -1;

void pin_to(int cpu) {
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  // Process id 0 means the caller. A failure is only reported, and the run goes on unpinned.
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

// A child process on the partner's processor.
pid_t fork_partner() {
  // Returns twice, as fork does. A child must end in _exit or execl and never return into the
  // benchmark, or it would go on running the parent's benchmarks.
  const pid_t pid = fork();
  if (pid == 0) pin_to(partner_cpu);
  return pid;
}

int run_halyard(const char* verb) {
  pid_t pid = fork_partner();
  if (pid == 0) {
    std::string path = std::string(HALYARD_BIN_DIR) + "/halyard";
    execl(path.c_str(), "halyard", verb, nullptr);
    // Reached only if execl failed; 127 is the shell's status for a command that could not be run.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1, which main's test for 0 also treats
  // as failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Client {
  // Declared before the binding, which is constructed from it; members are initialized in this
  // order.
  host::posix::HostLink link{host::posix::system_os()};
  binding::Binding b{link};
  Client() { b.ResidentFind(); }
};

Client& client() {
  // Constructed on first use, from inside a benchmark, so that ResidentFind runs after main has
  // set HALYARD_DIR and started the resident.
  static Client c;
  return c;
}

void BM_ServiceCall(benchmark::State& state) {
  binding::Binding& b = client().b;
  if (b.discovery_state() != 1) state.SkipWithError("no resident");
  for (auto _ : state) benchmark::DoNotOptimize(binding::KeyCodeFor(b, 65));
}
BENCHMARK(BM_ServiceCall);

void BM_RawDoorbell(benchmark::State& state) {
  // Mapped shared and filled before the fork, so that parent and child work on the same page.
  void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  auto* page = new (shared) host::posix::ControlPage{};
  host::posix::Os& os = host::posix::system_os();
  pid_t pid = fork_partner();
  if (pid == 0) {
    // Without a socket to sleep on, an idle child only yields.
    auto doze = [] {
      host::posix::yield_processor();
      return true;
    };
    while (host::posix::doorbell_wait(
        os, *page, [] { return true; }, doze, host::posix::kResidentSpin)) {
      // The least work that still returns a result: the argument in bx comes back in ax.
      page->regs.ax = page->regs.bx;
      host::posix::doorbell_reply(os, *page);
    }
    _exit(0);
  }
  binding::Registers regs;
  for (auto _ : state) {
    regs.bx = 65;
    host::posix::doorbell_call(
        os, *page, regs, [] { return true; }, [] {});
    benchmark::DoNotOptimize(regs.ax);
  }
  // The hangup has to precede waitpid: the child exits only once doorbell_wait returns false, and
  // the parent would otherwise wait for a child still in its loop.
  host::posix::doorbell_hangup(os, *page);
  waitpid(pid, nullptr, 0);
  munmap(shared, 4096);
}
BENCHMARK(BM_RawDoorbell);

// The floor of any call between two processes: one cache line written by
// each in turn, both spinning.
void BM_CacheLineRoundTrip(benchmark::State& state) {
  void* shared = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  auto* line = new (shared) std::atomic<uint32_t>(0);
  // An odd value, so the child must test for it before the test for a turn, or it would answer it
  // as one.
  constexpr uint32_t kStop = 0xFFFFFFFF;
  pid_t pid = fork_partner();
  if (pid == 0) {
    for (uint32_t seen = 0;;) {
      uint32_t now = line->load(std::memory_order_acquire);
      if (now == kStop) _exit(0);
      // Odd values are the parent's turns and even ones the child's replies: the parent stores 1,
      // the child answers 2, the parent goes on with 3.
      if (now != seen && (now & 1) != 0) {
        seen = now + 1;
        line->store(seen, std::memory_order_release);
      } else {
        host::posix::cpu_relax();
      }
    }
  }
  uint32_t turn = 1;
  for (auto _ : state) {
    line->store(turn, std::memory_order_release);
    while (line->load(std::memory_order_acquire) != turn + 1) host::posix::cpu_relax();
    turn += 2;
    // After turn 0xFFFFFFFD the next would equal kStop and end the child early, so the count
    // starts again at 1, which stays odd.
    if (turn == kStop) turn = 1;
  }
  line->store(kStop, std::memory_order_release);
  waitpid(pid, nullptr, 0);
  munmap(shared, 4096);
}
BENCHMARK(BM_CacheLineRoundTrip);

void BM_UnixSocketRoundTrip(benchmark::State& state) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  pid_t pid = fork_partner();
  if (pid == 0) {
    // Each side closes the end it does not use. If the child kept its copy of fds[0], the parent's
    // close after the loop would not bring end of file, and waitpid would never return.
    close(fds[0]);
    char buffer[32];
    while (read(fds[1], buffer, sizeof buffer) > 0)
      if (write(fds[1], buffer, 32) != 32) break;
    _exit(0);
  }
  close(fds[1]);
  char buffer[32] = {};
  for (auto _ : state) {
    // A failure leaves the loop but not the function, so the socket is still closed and the child
    // collected.
    if (write(fds[0], buffer, 32) != 32 || read(fds[0], buffer, 32) != 32) {
      state.SkipWithError("socket failed");
      break;
    }
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_UnixSocketRoundTrip);

void BM_FileReadOneByte(benchmark::State& state) {
  binding::Binding& b = client().b;
  std::string path = scratch + "/megabyte.bin";
  // One MiB, so that the return to the start of the file comes once in about a million reads and
  // hardly weighs on the average.
  std::string data(1 << 20, 'x');
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  uint16_t hb = b.reserve(protocol::kHandleBlockSize), name = b.reserve(256), byte = b.reserve(2),
           count = b.reserve(2);
  // Copied without an ending NUL, since FileOpen is given the length. The path is 38 bytes, well
  // within the 256 reserved.
  std::memcpy(b.segment().at(name), path.data(), path.size());
  if (binding::FileOpen(b, hb, name, static_cast<uint16_t>(path.size()), 0, 0) != 0)
    state.SkipWithError("open failed");
  for (auto _ : state) {
    binding::FileRead(b, hb, binding::far(b, byte), 1, count);
    // A count of 0 means the end of the file: that iteration read nothing, and the seek lets the
    // next one read from the start.
    if (b.segment().word(count) == 0) binding::FileSeek(b, hb, 0, 0);
  }
  binding::FileClose(b, hb);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FileReadOneByte);

// Prints the ratios of the three round trips after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Keyed by the full name, to which the library adds suffixes for arguments and some options; a
    // benchmark registered with those would no longer match the lookups in Finalize.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // A benchmark left out by a filter is missing from the map and reads as 0; the tests below
    // then skip its ratios and avoid dividing by zero.
    double call = times_["BM_ServiceCall"], bell = times_["BM_RawDoorbell"],
           sock = times_["BM_UnixSocketRoundTrip"], line = times_["BM_CacheLineRoundTrip"];
    if (call > 0 && bell > 0 && sock > 0)
      std::printf("service call / raw doorbell = %.2f; unix socket / raw doorbell = %.2f\n",
                  call / bell, sock / bell);
    if (call > 0 && line > 0)
      std::printf("service call / cache-line round trip = %.2f; raw doorbell / cache line = %.2f\n",
                  call / line, bell / line);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/halyard-bench-XXXXXX";
  // mkdtemp replaces the X's in pattern itself, so the name is copied only afterwards.
  if (mkdtemp(pattern) == nullptr) return 1;
  scratch = pattern;
  if (const char* cpus = std::getenv("HALYARD_BENCH_CPUS"); cpus != nullptr && *cpus != 0) {
    int mine = -1;
    // Both processors must be given; "3" alone ends the run with status 2.
    if (std::sscanf(cpus, "%d,%d", &mine, &partner_cpu) != 2) return 2;
    pin_to(mine);
  }
  // Must come before the start command and the first client(), as child processes inherit the
  // environment as it stands when they are forked.
  setenv("HALYARD_DIR", (scratch + "/resident").c_str(), 1);
  if (run_halyard("start") != 0) return 1;
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The resident is stopped before its directory is removed.
  run_halyard("stop");
  std::string cleanup = "rm -rf " + scratch;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
