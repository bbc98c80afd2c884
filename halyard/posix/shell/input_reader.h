// The user's input, read through the key table: the keys asked for are
// taken out, every other byte passes on unchanged and in order. A byte that
// may start a wanted key's sequence is held until the sequence is whole or
// a short pause has passed; inside a bracketed paste nothing is a key, and
// the terminal's reply to a query of the command passes whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "halyard/posix/shell/terminal_keys.h"

namespace halyard::shell {

// Bytes to pass on (key unset), or a key taken out with the bytes it came as.
struct InputEvent {
  std::string bytes;
  bool is_key = false;
  uint16_t key = 0;
};

class InputReader {
 public:
  static constexpr int64_t kDefaultHoldMs = 50;
  static constexpr int64_t kReplyWaitMs = 1000;

  explicit InputReader(const KeyTable& table, int64_t hold_ms = kDefaultHoldMs);

  // The keys to take out; all: every key of the table.
  void want(std::span<const uint16_t> keys);
  void want_all();
  // The command asked the terminal something: the next CSI sequence is its
  // reply (for a while), never a key.
  void expect_reply(int64_t now_ms);

  void feed(std::span<const uint8_t> bytes, int64_t now_ms, std::vector<InputEvent>& out);
  // Held bytes whose pause is over; call at deadline().
  void expire(int64_t now_ms, std::vector<InputEvent>& out);
  // When held bytes are due; -1 when none are held.
  int64_t deadline() const;
  bool in_paste() const { return in_paste_; }

 private:
  enum class Verdict : uint8_t { kPass, kHold, kKey, kReply };
  Verdict classify(bool final, size_t& length, uint16_t& key) const;
  void process(bool final, std::vector<InputEvent>& out);
  void pass(size_t n, std::vector<InputEvent>& out);
  void track_paste(uint8_t byte);
  size_t reply_length() const;

  const KeyTable& table_;
  int64_t hold_ms_;
  std::vector<const KeySequence*> wanted_;
  std::array<bool, 256> starts_{};  // bytes that start a wanted sequence
  bool hold_esc_ = false;
  std::string pending_;
  int64_t held_since_ = 0;
  bool in_paste_ = false;
  size_t marker_at_ = 0;  // of the paste marker being matched
  int replies_ = 0;
  int64_t reply_until_ = 0;
  int64_t now_ = 0;
};

}  // namespace halyard::shell
