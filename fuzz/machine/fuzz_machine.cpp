// The macro machine under random stores, screens and user events: it must
// never read outside a body or the screen, never draw outside its box, and
// every step must return after a bounded amount of work.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/halyard/fuzz_input.h"
#include "halyard/machine/machine.h"
#include "tests/machine/fake_terminal.h"
#include "tests/machine/store_fixture.h"

namespace {

using machine::testing::FakeTerminal;

struct Screen {
  int columns;
  int rows;
};
// The list holds a screen with no rows and ones only 2 or 3 columns wide, where a box has little
// or no room.
constexpr Screen kScreens[] = {{80, 25}, {40, 25}, {80, 0}, {3, 3}, {132, 50}, {2, 25}};
constexpr int kSlots = 6;
constexpr uint32_t kBodyCap = 600;

// Counts what one step does.
class CountingTerminal final : public machine::Terminal {
 public:
  explicit CountingTerminal(FakeTerminal& inner) : inner_(inner) {}
  bool type(uint16_t key) override {
    // Counted before the inner terminal answers, so a refused key counts too.
    ++typed;
    return inner_.type(key);
  }
  bool typed_all_read() const override { return inner_.typed_all_read(); }
  machine::ScreenSize screen_size() const override { return inner_.screen_size(); }
  void read_chars(int column, int row, std::span<uint8_t> into) const override {
    inner_.read_chars(column, row, into);
  }
  bool open_box(const machine::BoxArea& area) override { return inner_.open_box(area); }
  void put_chars(int column, int row, std::span<const uint8_t> chars,
                 machine::Shade shade) override {
    inner_.put_chars(column, row, chars, shade);
  }
  void close_box() override { inner_.close_box(); }
  uint32_t ticks() const override { return inner_.ticks(); }

  uint32_t typed = 0;

 private:
  FakeTerminal& inner_;
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void step(machine::Machine& m, FakeTerminal& fake, CountingTerminal& counting) {
  // Set back for each step, so the bound below holds for a single step and not for the whole run.
  counting.typed = 0;
  const machine::Wait wait = m.step();
  // At most one key per item, or a whole variable's text.
  check(counting.typed <= uint32_t{machine::kStepItems} * (machine::kTextCap + 1));
  check(fake.fault == nullptr);
  // A wait is met at once: the program reads its keys, or the clock moves on, so that later steps
  // can get past it.
  if (wait == machine::Wait::kTypedRead) fake.program_reads();
  if (wait == machine::Wait::kTicks) fake.clock += 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const Screen screen = kScreens[in.byte() % std::size(kScreens)];
  machine::testing::TestStore store;
  for (int slot = 0; slot < kSlots; ++slot) {
    const uint16_t key = in.word();
    // Lengths run from 0 to 599, so empty bodies occur too.
    const uint32_t length = in.word() % kBodyCap;
    std::vector<uint8_t> body(length);
    for (uint8_t& b : body) b = in.byte();
    store.set(slot, "Slot", key, body);
  }
  FakeTerminal fake(screen.columns, screen.rows, 1 + in.byte() % 16);
  // The machine sees only the counting wrapper; the harness reaches the fake behind it to play the
  // program and to look for faults.
  CountingTerminal terminal(fake);
  machine::testing::RecordingLog log;
  machine::Machine m(store.store(), terminal, log, {.stop_key = 0x1D});
  while (!in.empty()) {
    switch (in.byte() % 7) {
      case 0:
        if (m.user_key(in.word()) == machine::KeyUse::kPass) fake.program_reads();
        break;
      case 1:
        // Runs 1 to 32 steps: a remainder of 0 still gives one, since n counts down through 0.
        for (int n = in.byte() % 32; n >= 0; --n) step(m, fake, terminal);
        break;
      case 2:
        m.store_changing();
        break;
      case 3:
        m.stop();
        check(!m.running());
        break;
      case 4:
        // The first value goes up to 31, past the six slots filled above. The second has the same
        // range as the one given to client_ended, so the two can match.
        m.request_run(in.byte() % 32, in.byte() % 3);
        break;
      case 5:
        m.client_ended(in.byte() % 3);
        break;
      default:
        fake.program_reads();
    }
    check(fake.fault == nullptr);
  }
  m.stop();
  // Whatever the events left under way, one stop must end the run and close the box.
  check(!m.running() && !fake.box_open());
  return 0;
}
