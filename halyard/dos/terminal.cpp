#include "halyard/dos/terminal.h"

#include <algorithm>
#include <optional>

#include "halyard/dos/keyboard.h"
#include "halyard/dos/logs.h"
#include "halyard/machine/machine.h"
#include "host/dos/stack_args.h"
#include "keys/key_codes.h"

extern "C" {
// keyboard.S
extern volatile uint8_t halyard_run_on;
extern volatile uint8_t halyard_break_seen;
}

namespace halyard::dos_resident {
namespace {

constexpr uint32_t kKeyGiven = 1u << 16;
// Steps a peek runs before it answers, so that a loop that types nothing
// still lets the program go on.
constexpr int kStepsAPeek = 4;
// What a box may cover: the whole of an 80 x 25 screen.
constexpr int kBoxCells = 80 * 25;
// What the open box covers, saved. Not in the terminal, whose vtable puts
// it among the initialised data: here it takes no room in the program file.
uint16_t box_cells[kBoxCells];
constexpr uint8_t kBoxAttribute = 0x1F;       // white on blue
constexpr uint8_t kSelectedAttribute = 0x70;  // black on grey
constexpr uint8_t kMonoAttribute = 0x07;
constexpr uint8_t kMonoSelected = 0x70;
constexpr uint16_t kMonoSegment = 0xB000;

class DosTerminal final : public machine::Terminal {
 public:
  bool type(uint16_t key) override {
    const uint16_t word =
        key > 0xFF
            ? key
            : static_cast<uint16_t>(keys::scan_code_for_char(static_cast<uint8_t>(key)) << 8 | key);
    return typed.push(word);
  }
  bool typed_all_read() const override { return typed.empty(); }

  machine::ScreenSize screen_size() const override {
    const TextScreen s = text_screen();
    if (!s.text) return {};
    return {s.columns, s.rows};
  }

  void read_chars(int column, int row, std::span<uint8_t> into) const override {
    const TextScreen s = text_screen();
    std::fill(into.begin(), into.end(), 0);
    if (!on_screen(s, column, row, static_cast<int>(into.size()))) return;
    for (size_t i = 0; i < into.size(); ++i) {
      uint16_t cell = 0;
      read_cells(s, column + static_cast<int>(i), row, &cell, 1);
      into[i] = static_cast<uint8_t>(cell);
    }
  }

  bool open_box(const machine::BoxArea& area) override {
    screen_ = text_screen();
    if (!screen_.text || area.width <= 0 || area.height <= 0 ||
        area.width * area.height > kBoxCells || area.column < 0 || area.row < 0 ||
        area.column + area.width > screen_.columns || area.row + area.height > screen_.rows)
      return false;
    area_ = area;
    for (int r = 0; r < area.height; ++r)
      read_cells(screen_, area.column, area.row + r, &box_cells[r * area.width], area.width);
    open_ = true;
    return true;
  }

  void put_chars(int column, int row, std::span<const uint8_t> chars,
                 machine::Shade shade) override {
    if (!open_) return;
    const bool mono = screen_.segment == kMonoSegment;
    const bool selected = shade == machine::Shade::kSelected;
    const uint8_t attribute = mono ? (selected ? kMonoSelected : kMonoAttribute)
                                   : (selected ? kSelectedAttribute : kBoxAttribute);
    for (size_t i = 0; i < chars.size(); ++i) {
      const int c = column + static_cast<int>(i);
      if (row < area_.row || row >= area_.row + area_.height || c < area_.column ||
          c >= area_.column + area_.width)
        continue;
      const auto cell = static_cast<uint16_t>(attribute << 8 | chars[i]);
      write_cells(screen_, c, row, &cell, 1);
    }
  }

  void close_box() override {
    if (!open_) return;
    for (int r = 0; r < area_.height; ++r)
      write_cells(screen_, area_.column, area_.row + r, &box_cells[r * area_.width], area_.width);
    open_ = false;
  }

  uint32_t ticks() const override { return dos_resident::ticks(); }

  TypedQueue typed;

 private:
  static bool on_screen(const TextScreen& s, int column, int row, int count) {
    return s.text && row >= 0 && row < s.rows && column >= 0 && count >= 0 &&
           column + count <= s.columns;
  }

  TextScreen screen_{};
  machine::BoxArea area_{};
  bool open_ = false;
};

// A program that asked for a run, watched until it ends: the core's client
// number for it, its PSP and the mark of its run there.
struct Asker {
  uint32_t client = 0;
  uint16_t psp = 0;
  uint32_t mark = 0;
};

DosTerminal terminal;
std::optional<machine::Machine> the_machine;
Asker askers[machine::kQueueCap];
int asker_count = 0;
// The BIOS buffer's head when its key was passed to the program, so that
// the machine hears of each of the user's keys once.
constexpr uint16_t kNoHead = 0xFFFF;
uint16_t passed_at = kNoHead;
uint16_t passed_raw = 0;
bool swallow_break = false;

void notice_ended_askers() {
  int kept = 0;
  for (int i = 0; i < asker_count; ++i) {
    if (program_running(askers[i].psp, askers[i].mark)) {
      askers[kept++] = askers[i];
    } else {
      the_machine->client_ended(askers[i].client);
    }
  }
  asker_count = kept;
}

void notice_break() {
  if (halyard_break_seen == 0) return;
  halyard_break_seen = 0;
  the_machine->stop();
  swallow_break = true;
}

// Hands the machine the user's keys at the head of the BIOS buffer, taking
// out those it swallows, up to the first that goes to the program: true
// when there is one.
bool hand_over_user_keys() {
  while (const std::optional<BiosKey> key = bios_peek()) {
    const uint16_t head = bios_buffer_head();
    // The BIOS stores 0000h for Ctrl-Break, first in its emptied buffer.
    if (swallow_break) {
      swallow_break = false;
      if (key->raw == 0) {
        (void)bios_take();
        continue;
      }
    }
    if (head == passed_at && key->raw == passed_raw) return true;
    if (the_machine->user_key(key->word) == machine::KeyUse::kSwallow) {
      (void)bios_take();
      continue;
    }
    passed_at = head;
    passed_raw = key->raw;
    return true;
  }
  return false;
}

machine::Wait run_steps(int limit) {
  machine::Wait wait = machine::Wait::kIdle;
  for (int i = 0; i < limit; ++i) {
    wait = the_machine->step();
    if (wait != machine::Wait::kMore || !terminal.typed.empty()) break;
  }
  halyard_run_on = the_machine->running() ? 1 : 0;
  return wait;
}

// What the core tells the machine. The core's own end of a client comes
// only when its PSP serves another program; the hook sees it sooner.
class DosRunRequests final : public RunRequests {
 public:
  void run_requested(int slot, uint32_t client) override {
    the_machine->request_run(slot, client);
    const uint16_t psp = current_psp();
    uint32_t mark = 0;
    dos::far_get(dos::FarBlock{psp, 0x100}, kClientMarkAt, &mark, sizeof mark);
    const bool known = std::any_of(askers, askers + asker_count,
                                   [&](const Asker& a) { return a.client == client; });
    if (!known && asker_count < machine::kQueueCap)
      askers[asker_count++] = Asker{client, psp, mark};
  }
  void client_ended(uint32_t client) override { the_machine->client_ended(client); }
  void store_changing() override {
    the_machine->store_changing();
    halyard_run_on = 0;
  }
};

DosRunRequests requests;

}  // namespace

RunRequests& attach_terminal(const MacroStore& store, machine::RunLog& log) {
  the_machine.emplace(store, terminal, log);
  return requests;
}

void end_run() {
  the_machine->stop();
  halyard_run_on = 0;
}

}  // namespace halyard::dos_resident

using namespace halyard::dos_resident;

// The program's read (function 00h or 10h) or peek (01h, 11h): the run
// goes on first, then the answer comes from the typed keys, else from the
// BIOS buffer. A read waits, the run going on meanwhile.
extern "C" HALYARD_STACK_ARGS uint32_t halyard_on_keyboard(uint32_t function) {
  const bool read = (function & 1) == 0;
  for (;;) {
    notice_break();
    machine::Wait wait = machine::Wait::kMore;
    // Typed keys go out first, then a key of the user's that the machine
    // passed; it types more only once those are read.
    if (terminal.typed.empty()) {
      notice_ended_askers();
      if (!hand_over_user_keys()) wait = run_steps(read ? 1 : kStepsAPeek);
    }
    if (!terminal.typed.empty()) {
      const uint16_t word = terminal.typed.front();
      if (read) terminal.typed.pop();
      return kKeyGiven | word;
    }
    // Whatever the machine left at the head of the buffer is the program's.
    if (const std::optional<uint16_t> key = bios_answer(static_cast<uint8_t>(function))) {
      if (read) passed_at = kNoHead;
      return kKeyGiven | *key;
    }
    if (!read) return 0;
    if (wait != machine::Wait::kMore) idle();
  }
}
