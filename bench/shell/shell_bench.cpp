// halyard shell, driven through a pseudo-terminal of our own with a private
// resident, against the same pseudo-terminal without it.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;

// A program on a pseudo-terminal whose master we hold.
struct Pty {
  pid_t pid = -1;
  int master = -1;
  std::string out;

  Pty(const std::vector<std::string>& argv, const e2e::Env& env) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Pty() {
    if (pid > 0) {
      kill(pid, SIGHUP);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
  // Sends bytes, reading what comes back meanwhile so that neither side
  // blocks the other.
  void send(const std::string& bytes) {
    size_t done = 0;
    char buffer[65536];
    while (done < bytes.size()) {
      struct pollfd p {
        master, POLLIN | POLLOUT, 0
      };
      if (poll(&p, 1, -1) < 0) return;
      if (p.revents & POLLIN) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return;
        out.append(buffer, static_cast<size_t>(n));
      }
      if (p.revents & POLLOUT) {
        const ssize_t n =
            write(master, bytes.data() + done, std::min<size_t>(256, bytes.size() - done));
        if (n <= 0) return;
        done += static_cast<size_t>(n);
      }
    }
  }
  // Reads until the output holds text after `from` (or the program ends).
  bool read_until(const std::string& text, size_t from = 0) {
    char buffer[65536];
    while (out.find(text, from) == std::string::npos) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return false;
      out.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  // Reads to the end, counting bytes only.
  size_t drain() {
    char buffer[65536];
    size_t total = 0;
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) total += static_cast<size_t>(n);
    return total;
  }
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU seconds (user and system) a process has used.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 0; i < 13 && stat >> field; ++i) {
  }
  long utime = 0, stime = 0;
  stat >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Times the process has gone to sleep and woken, summed over its threads.
long wakeups(pid_t pid) {
  long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("voluntary_ctxt_switches:")) total += std::atol(line.c_str() + 24);
  }
  return total;
}

struct Rig {
  e2e::TempDir work;
  e2e::PrivateResident resident;
  Rig() {
    // A body holds some 4000 keys at most: 10,000 come from four calls.
    work.write("MAIN.ksm", "!{F2} < One>\nx\n*\n!{F3} < Many>\n" +
                               std::string("{GOSUB;{F4}}{GOSUB;{F4}}{GOSUB;{F4}}{GOSUB;{F4}}") +
                               "\n*\n!{F4} < Part>\n" + std::string(2500, 'k') + "\n*\n");
    (void)resident.run({e2e::bin("keystow")}, {.cwd = work.path()});
  }
  e2e::Env env() const {
    e2e::Env env = resident.env();
    env.emplace_back("LANG", "C.UTF-8");
    return env;
  }
  std::vector<std::string> shell(const std::vector<std::string>& command) const {
    std::vector<std::string> argv = {e2e::bin("halyard"), "shell", "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }
};

// The hot key F2 until its one key comes back in hex, against a plain key
// sent the same way through the shell and straight to the command on a
// bare pseudo-terminal.
void HotKeyLatency(benchmark::State& state) {
  Rig rig;
  Pty pty(rig.shell({e2e::bin("hex_echo")}), rig.env());
  Pty bare({e2e::bin("hex_echo")}, rig.env());
  pty.read_until("ready");
  bare.read_until("ready");
  double hot = 0, plain = 0, bare_trip = 0;
  int rounds = 0;
  for (auto _ : state) {
    size_t from = bare.out.size();
    auto start = Clock::now();
    bare.send("y");
    bare.read_until("79 ", from);
    bare_trip += seconds_since(start);
    from = pty.out.size();
    start = Clock::now();
    pty.send("y");
    pty.read_until("79 ", from);
    plain += seconds_since(start);
    from = pty.out.size();
    start = Clock::now();
    pty.send("\x1bOQ");
    pty.read_until("78 ", from);
    hot += seconds_since(start);
    ++rounds;
  }
  state.counters["hot_key_us"] = hot / rounds * 1e6;
  state.counters["plain_key_us"] = plain / rounds * 1e6;
  state.counters["bare_pty_round_trip_us"] = bare_trip / rounds * 1e6;
}
BENCHMARK(HotKeyLatency)->Iterations(50)->Unit(benchmark::kMicrosecond);

// A 10,000-key body typed, against 10,000 bytes sent by the user.
void TenThousandKeys(benchmark::State& state) {
  Rig rig;
  Pty pty(rig.shell({e2e::bin("hex_echo")}), rig.env());
  pty.read_until("ready");
  double typed = 0, sent = 0;
  int rounds = 0;
  for (auto _ : state) {
    size_t from = pty.out.size();
    auto start = Clock::now();
    pty.send(std::string(10000, 'j'));
    for (int i = 0; i < 10000; ++i) {
      const size_t at = pty.out.find("6a ", from);
      if (at == std::string::npos && !pty.read_until("6a ", from)) break;
      from = pty.out.find("6a ", from) + 3;
    }
    sent += seconds_since(start);
    from = pty.out.size();
    start = Clock::now();
    pty.send("\x1bOR");
    for (int i = 0; i < 10000; ++i) {
      if (pty.out.find("6b ", from) == std::string::npos && !pty.read_until("6b ", from)) break;
      from = pty.out.find("6b ", from) + 3;
    }
    typed += seconds_since(start);
    ++rounds;
  }
  state.counters["body_keys_per_s"] = 10000.0 * rounds / typed;
  state.counters["pty_bytes_per_s"] = 10000.0 * rounds / sent;
}
BENCHMARK(TenThousandKeys)->Iterations(3)->Unit(benchmark::kMillisecond);

// CPU of a shell between keys: after a hot key's run, three seconds of
// nothing, read from /proc/PID/stat (every thread of it), and how often it
// woke meanwhile.
void IdleShellCpu(benchmark::State& state) {
  Rig rig;
  Pty pty(rig.shell({e2e::bin("hex_echo")}), rig.env());
  pty.read_until("ready");
  double used = 0, idle = 0, woke = 0;
  for (auto _ : state) {
    const size_t from = pty.out.size();
    pty.send("\x1bOQ");
    pty.read_until("78 ", from);
    const double before = cpu_seconds(pty.pid);
    const long woken = wakeups(pty.pid);
    const auto start = Clock::now();
    struct timespec wait {
      3, 0
    };
    nanosleep(&wait, nullptr);
    idle += seconds_since(start);
    used += cpu_seconds(pty.pid) - before;
    woke += static_cast<double>(wakeups(pty.pid) - woken);
  }
  state.counters["cpu_ms_per_idle_s"] = used / idle * 1e3;
  state.counters["wakeups_per_idle_s"] = woke / idle;
  state.counters["idle_s"] = idle;
}
BENCHMARK(IdleShellCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

// 100 MB through cat, bare and inside the shell.
void HundredMegabyteCat(benchmark::State& state) {
  Rig rig;
  const std::string file = rig.work.file("big");
  {
    std::ofstream out(file, std::ios::binary);
    const std::string block(1 << 20, 'a');
    for (int i = 0; i < 100; ++i) out << block;
  }
  double bare = 0, shell = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    {
      Pty pty({"/bin/cat", file}, rig.env());
      benchmark::DoNotOptimize(pty.drain());
    }
    bare += seconds_since(start);
    start = Clock::now();
    {
      Pty pty(rig.shell({"/bin/cat", file}), rig.env());
      benchmark::DoNotOptimize(pty.drain());
    }
    shell += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_s"] = bare / n;
  state.counters["shell_s"] = shell / n;
  state.counters["overhead_pct"] = (shell - bare) / bare * 100;
}
BENCHMARK(HundredMegabyteCat)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
