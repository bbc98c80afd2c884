// The macro machine's own cost, with no terminal behind it: keys typed a
// second from a 1000-key body, and steps a second of a loop that types
// nothing (what a DOS hook pays each time it lets the machine go on).
#include <benchmark/benchmark.h>

#include <vector>

#include "halyard/machine/machine.h"
#include "keys/compiled_form.h"
#include "tests/machine/fake_terminal.h"
#include "tests/machine/store_fixture.h"

namespace {

using machine::testing::FakeTerminal;
using machine::testing::RecordingLog;
using machine::testing::TestStore;

constexpr uint16_t kF2 = 60 << 8;
constexpr int kKeys = 1000;

std::vector<uint8_t> words(const std::vector<uint16_t>& list) {
  std::vector<uint8_t> bytes;
  for (uint16_t w : list) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  return bytes;
}

void BM_TypeAThousandKeys(benchmark::State& state) {
  TestStore store;
  std::vector<uint16_t> body;
  for (int i = 0; i < kKeys; ++i) body.push_back(static_cast<uint16_t>('a' + i % 26));
  store.set(0, "Keys", kF2, words(body));
  FakeTerminal terminal(80, 25, 16);
  RecordingLog log;
  machine::Machine m(store.store(), terminal, log);
  for (auto _ : state) {
    m.request_run(0, 0);
    for (machine::Wait w = m.step(); w != machine::Wait::kIdle; w = m.step())
      terminal.program_reads();
    terminal.received.clear();
    terminal.scans.clear();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_TypeAThousandKeys);

void BM_StepOfALoopThatTypesNothing(benchmark::State& state) {
  TestStore store;
  store.set(0, "Loop", kF2, words({keys::kGoto, kF2}));
  FakeTerminal terminal;
  RecordingLog log;
  machine::Machine m(store.store(), terminal, log);
  m.user_key(kF2);
  for (auto _ : state) benchmark::DoNotOptimize(m.step());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepOfALoopThatTypesNothing);

}  // namespace

BENCHMARK_MAIN();
