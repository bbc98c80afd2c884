// What the command asks of the terminal, seen in its output: the cursor-key
// mode it sets, and queries whose replies come back as input.
#pragma once

#include <cstdint>
#include <span>

#include "halyard/posix/shell/terminal_keys.h"

namespace halyard::shell {

class OutputWatch {
 public:
  // Reads output bytes; returns how many queries they asked.
  int feed(std::span<const uint8_t> bytes);
  CursorKeys cursor_keys() const { return cursor_keys_; }

 private:
  bool finish(uint8_t final);  // true for a query
  enum class State : uint8_t { kText, kEsc, kCsi };
  State state_ = State::kText;
  char prefix_ = 0;  // '?' or '>' right after CSI
  uint16_t first_ = 0;
  bool in_first_ = true;
  CursorKeys cursor_keys_ = CursorKeys::kNormal;
};

}  // namespace halyard::shell
