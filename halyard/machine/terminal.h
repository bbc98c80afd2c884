// What the macro machine needs of a terminal: keys out to the program, the
// text screen, boxes over it and the tick clock. Each platform gives one;
// the tests give a fake.
#pragma once

#include <cstdint>
#include <span>

#include "halyard/core/macro_store.h"

namespace machine {

struct ScreenSize {
  int columns = 0;
  int rows = 0;  // 0: no text screen (a graphics mode): box items end the run
};

// A box covers the cells [column, column + width) x [row, row + height).
struct BoxArea {
  int column = 0;
  int row = 0;
  int width = 0;
  int height = 0;
};

enum class Shade : uint8_t { kNormal, kSelected };

class Terminal {
 public:
  // Queues a key word for the program, as the PC BIOS reports it (a
  // character 0 to 255, or an extended key code x 256); the terminal adds
  // the scan code (keys::scan_code_for_char). False, queueing nothing,
  // when its queue is full: the machine types it again later.
  virtual bool type(uint16_t key) = 0;
  // True when the program has read every key typed so far.
  virtual bool typed_all_read() const = 0;

  virtual ScreenSize screen_size() const = 0;
  // The characters of row `row` from `column` on, into.size() of them; the
  // machine asks only for cells on the screen.
  virtual void read_chars(int column, int row, std::span<uint8_t> into) const = 0;

  // Saves what the area covers (one box at a time; the area is on the
  // screen). False when it cannot: the run ends.
  virtual bool open_box(const BoxArea& area) = 0;
  // Characters (code page 437) inside the open box's area.
  virtual void put_chars(int column, int row, std::span<const uint8_t> chars, Shade shade) = 0;
  // Puts back what the box covered.
  virtual void close_box() = 0;

  // Timer ticks, 18.2 a second on DOS; wraps.
  virtual uint32_t ticks() const = 0;

 protected:
  ~Terminal() = default;
};

// Where runs that the machine starts itself are recorded.
class RunLog {
 public:
  // A run started by the user's hot key for that slot, with its body.
  virtual void record_hot_key_run(int slot, const halyard::MacroStore& store) = 0;
  // A client's run of the slot dropped because eight were waiting already.
  virtual void record_dropped_run(int slot) = 0;

 protected:
  ~RunLog() = default;
};

}  // namespace machine
