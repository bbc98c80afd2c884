/*
 * Scans output for CSI sequences with a small state machine whose state lives between calls, so a
 * sequence split over two buffers is still seen. Only the prefix and the first parameter are kept;
 * at the final byte, finish either records the cursor-key mode or tells feed to count a query.
 */
#include "halyard/posix/shell/output_watch.h"

namespace halyard::shell {
namespace {
constexpr uint8_t kEsc = 0x1b;
constexpr uint16_t kCursorKeysMode = 1;
constexpr uint16_t kParameterCap = 10000;
}  // namespace

int OutputWatch::feed(std::span<const uint8_t> bytes) {
  int queries = 0;
  for (uint8_t b : bytes) {
    switch (state_) {
      case State::kText:
        if (b == kEsc) state_ = State::kEsc;
        break;
      case State::kEsc:
        // A second ESC starts over instead of ending the sequence, so ESC ESC [ is still read as
        // CSI.
        state_ = b == '[' ? State::kCsi : b == kEsc ? State::kEsc : State::kText;
        prefix_ = 0;
        first_ = 0;
        in_first_ = true;
        break;
      case State::kCsi:
        if (b >= 0x40 && b <= 0x7E) {
          queries += finish(b) ? 1 : 0;
          state_ = State::kText;
        } else if ((b == '?' || b == '>') && prefix_ == 0 && in_first_ && first_ == 0) {
          prefix_ = static_cast<char>(b);
        } else if (b >= '0' && b <= '9' && in_first_) {
          if (first_ < kParameterCap) first_ = static_cast<uint16_t>(first_ * 10 + (b - '0'));
        } else if (b == ';') {
          // Later digits are ignored: in 6;1n the value stays 6.
          in_first_ = false;
        } else if (b == kEsc) {
          state_ = State::kEsc;
        } else if (b < 0x20 || b > 0x3F) {
          state_ = State::kText;
        }
        break;
    }
  }
  return queries;
}

bool OutputWatch::finish(uint8_t final) {
  if (prefix_ == '?' && first_ == kCursorKeysMode && (final == 'h' || final == 'l')) {
    cursor_keys_ = final == 'h' ? CursorKeys::kApplication : CursorKeys::kNormal;
    return false;
  }
  // Device status (5n, 6n), device attributes (c): the terminal answers.
  if (final == 'n') return first_ == 5 || first_ == 6;
  // A missing parameter reads as 0, so both ESC [ c and ESC [ 0 c count.
  return final == 'c' && first_ == 0;
}

}  // namespace halyard::shell
