// A terminal for the macro machine without DOS: a program that reads every
// key as soon as it may and echoes what it reads onto a text screen, a
// clock that moves only when the machine waits for it, and checks that
// the machine never reaches outside the screen or its box.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "halyard/machine/machine.h"
#include "keys/key_codes.h"

namespace machine::testing {

class FakeTerminal final : public Terminal {
 public:
  explicit FakeTerminal(int columns = 80, int rows = 25, size_t queue_cap = 16)
      : columns_(columns),
        rows_(rows),
        queue_cap_(queue_cap),
        cells_(static_cast<size_t>(columns * rows), ' '),
        shades_(static_cast<size_t>(columns * rows), Shade::kNormal) {}

  bool type(uint16_t key) override {
    if (queue_.size() >= queue_cap_) return false;
    queue_.push_back(key);
    return true;
  }
  bool typed_all_read() const override { return queue_.empty(); }
  ScreenSize screen_size() const override { return {columns_, rows_}; }

  void read_chars(int column, int row, std::span<uint8_t> into) const override {
    if (!on_screen(column, row, static_cast<int>(into.size()))) {
      fault = "read off the screen";
      return;
    }
    for (size_t i = 0; i < into.size(); ++i) into[i] = cell(column + static_cast<int>(i), row);
  }

  bool open_box(const BoxArea& area) override {
    if (box_) fault = "a second box";
    if (area.width <= 0 || area.height <= 0 || !on_screen(area.column, area.row, area.width) ||
        !on_screen(area.column, area.row + area.height - 1, area.width)) {
      fault = "a box off the screen";
      return false;
    }
    box_ = true;
    area_ = area;
    saved_ = cells_;
    saved_shades_ = shades_;
    ++boxes_opened;
    return true;
  }
  void put_chars(int column, int row, std::span<const uint8_t> chars, Shade shade) override {
    const int n = static_cast<int>(chars.size());
    if (!box_ || row < area_.row || row >= area_.row + area_.height || column < area_.column ||
        column + n > area_.column + area_.width) {
      fault = "drawn outside the box";
      return;
    }
    for (int i = 0; i < n; ++i) {
      cell(column + i, row) = chars[static_cast<size_t>(i)];
      shades_[static_cast<size_t>(row * columns_ + column + i)] = shade;
    }
  }
  void close_box() override {
    if (!box_) fault = "closed no box";
    box_ = false;
    cells_ = saved_;
    shades_ = saved_shades_;
  }
  uint32_t ticks() const override { return clock; }

  // The program reads every typed key, echoing it.
  void program_reads() {
    while (!queue_.empty()) {
      receive(queue_.front());
      queue_.pop_front();
    }
  }
  // A key the program reads: from the user or typed. A character is echoed
  // at the cursor; Enter starts a new line.
  void receive(uint16_t key) {
    received.push_back(key);
    scans.push_back(key <= 0xFF ? keys::scan_code_for_char(static_cast<uint8_t>(key)) : key >> 8);
    if (rows_ == 0) return;  // no text screen to echo on
    if (key == '\r') {
      cursor_column_ = 0;
      cursor_row_ = (cursor_row_ + 1) % rows_;
    } else if (key >= ' ' && key <= 0xFF && !box_) {
      cell(cursor_column_, cursor_row_) = static_cast<uint8_t>(key);
      if (++cursor_column_ == columns_) cursor_column_ = 0;
    }
  }

  bool box_open() const { return box_; }
  std::string row_text(int row) const {
    return {cells_.begin() + row * columns_, cells_.begin() + (row + 1) * columns_};
  }

  // 'S' for each selected cell of the row, '.' for the others.
  std::string row_shades(int row) const {
    std::string text;
    for (int c = 0; c < columns_; ++c)
      text += shades_[static_cast<size_t>(row * columns_ + c)] == Shade::kSelected ? 'S' : '.';
    return text;
  }

  std::vector<uint16_t> received;
  std::vector<uint8_t> scans;
  uint32_t clock = 0;
  int boxes_opened = 0;
  mutable const char* fault = nullptr;

 private:
  bool on_screen(int column, int row, int width) const {
    return row >= 0 && row < rows_ && column >= 0 && width >= 0 && column + width <= columns_;
  }
  uint8_t cell(int column, int row) const {
    return cells_[static_cast<size_t>(row * columns_ + column)];
  }
  uint8_t& cell(int column, int row) {
    return cells_[static_cast<size_t>(row * columns_ + column)];
  }

  int columns_;
  int rows_;
  size_t queue_cap_;
  std::deque<uint16_t> queue_;
  std::vector<uint8_t> cells_;
  std::vector<uint8_t> saved_;
  std::vector<Shade> shades_;
  std::vector<Shade> saved_shades_;
  bool box_ = false;
  BoxArea area_;
  int cursor_column_ = 0;
  int cursor_row_ = 0;
};

// The played log's records of the machine's own runs.
class RecordingLog final : public RunLog {
 public:
  void record_hot_key_run(int slot, const halyard::MacroStore&) override { hot.push_back(slot); }
  void record_dropped_run(int slot) override { dropped.push_back(slot); }
  std::vector<int> hot;
  std::vector<int> dropped;
};

}  // namespace machine::testing
