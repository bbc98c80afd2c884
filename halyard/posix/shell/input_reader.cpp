/*
 * Splits terminal input into wanted keys and bytes to pass on. feed appends to pending_, and
 * process works from its front, asking classify at each step whether to pass, hold, take out a key
 * or let a reply through. Held bytes stay in pending_ until more input settles them or expire, due
 * at deadline, forces a decision. Until want or want_all has chosen keys, everything passes.
 */
#include "halyard/posix/shell/input_reader.h"

#include <algorithm>
#include <string_view>

namespace halyard::shell {
namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
constexpr char kEsc = '\x1b';

bool is_prefix(std::string_view shorter, std::string_view longer) {
  return shorter.size() <= longer.size() && longer.substr(0, shorter.size()) == shorter;
}

}  // namespace

InputReader::InputReader(const KeyTable& table, int64_t hold_ms)
    : table_(table), hold_ms_(hold_ms) {}

void InputReader::want(std::span<const uint16_t> keys) {
  // wanted_ points into the table's own sequences, so the table must outlive the reader and keep
  // them in place. A key with several sequences gets an entry for each.
  wanted_.clear();
  for (const KeySequence& s : table_.sequences())
    if (std::find(keys.begin(), keys.end(), s.key) != keys.end()) wanted_.push_back(&s);
  starts_.fill(false);
  hold_esc_ = false;
  for (const KeySequence* s : wanted_) {
    starts_[static_cast<uint8_t>(s->bytes[0])] = true;
    hold_esc_ = hold_esc_ || s->bytes[0] == kEsc;
  }
}

void InputReader::want_all() {
  std::vector<uint16_t> all;
  for (const KeySequence& s : table_.sequences()) all.push_back(s.key);
  want(all);
}

void InputReader::expect_reply(int64_t now_ms) {
  ++replies_;
  // Queries are counted, but they share one time limit, which the latest query moves forward.
  reply_until_ = now_ms + kReplyWaitMs;
}

// Of a CSI sequence at the start of pending_: its length once its final
// byte is there, else 0.
size_t InputReader::reply_length() const {
  // The scan starts after ESC and '['. For ESC [ 5 ; 1 R the final byte R is at index 5, so the
  // length is 6.
  for (size_t i = 2; i < pending_.size(); ++i) {
    const auto c = static_cast<uint8_t>(pending_[i]);
    if (c >= 0x40 && c <= 0x7E) return i + 1;
    if (c < 0x20 || c > 0x3F) return 0;  // no CSI sequence: not a reply
  }
  return 0;
}

InputReader::Verdict InputReader::classify(bool final, size_t& length, uint16_t& key) const {
  const std::string_view p = pending_;
  const bool csi = p.size() >= 2 && p[0] == kEsc && p[1] == '[';
  // Replies are tested before keys because a cursor report can have the same shape as a function
  // key's sequence.
  if (replies_ > 0 && now_ <= reply_until_ && (csi || p == "\x1b")) {
    length = reply_length();
    if (length > 0) return Verdict::kReply;
    const bool open = p.size() < 2 || std::all_of(p.begin() + 2, p.end(), [](char c) {
                        return static_cast<uint8_t>(c) >= 0x20 && static_cast<uint8_t>(c) <= 0x3F;
                      });
    if (open && hold_esc_ && !final) return Verdict::kHold;
  }
  if (!starts_[static_cast<uint8_t>(p[0])]) return Verdict::kPass;
  const KeySequence* best = nullptr;
  bool longer = false;
  for (const KeySequence* s : wanted_) {
    if (is_prefix(s->bytes, p)) {
      // The longest whole match wins. With ESC and ESC [ A both wanted, the input ESC [ matches
      // the first but may still become the second, so it is held; if the pause runs out, ESC is
      // the key and '[' passes.
      if (best == nullptr || s->bytes.size() > best->bytes.size()) best = s;
    } else if (is_prefix(p, s->bytes)) {
      longer = true;
    }
  }
  if (!final && hold_esc_ && p[0] == kEsc && is_prefix(p, kPasteStart) && p != kPasteStart)
    longer = true;
  if (longer && !final) return Verdict::kHold;
  if (best == nullptr) return Verdict::kPass;
  length = best->bytes.size();
  key = best->key;
  return Verdict::kKey;
}

void InputReader::track_paste(uint8_t byte) {
  const std::string_view marker = in_paste_ ? kPasteEnd : kPasteStart;
  if (static_cast<char>(byte) == marker[marker_at_]) {
    if (++marker_at_ == marker.size()) {
      in_paste_ = !in_paste_;
      marker_at_ = 0;
    }
  } else {
    // Restarting at 1 is enough after a mismatch, because ESC occurs only at the start of either
    // marker.
    marker_at_ = static_cast<char>(byte) == marker[0] ? 1 : 0;
  }
}

void InputReader::pass(size_t n, std::vector<InputEvent>& out) {
  // Neighbouring passed bytes share one event; only a key in between starts a new one, which keeps
  // the order of the input.
  if (out.empty() || out.back().is_key) out.push_back({});
  for (size_t i = 0; i < n; ++i) track_paste(static_cast<uint8_t>(pending_[i]));
  out.back().bytes.append(pending_, 0, n);
  pending_.erase(0, n);
}

void InputReader::process(bool final, std::vector<InputEvent>& out) {
  if (now_ > reply_until_) replies_ = 0;
  while (!pending_.empty()) {
    if (in_paste_) {
      // One byte at a time, so that in_paste_ turns off exactly at the end marker's last byte and
      // the next byte can be a key again.
      pass(1, out);
      continue;
    }
    size_t length = 1;
    uint16_t key = 0;
    switch (classify(final, length, key)) {
      case Verdict::kHold:
        return;
      case Verdict::kPass:
        pass(1, out);
        break;
      case Verdict::kReply:
        --replies_;
        pass(length, out);
        break;
      case Verdict::kKey:
        out.push_back({pending_.substr(0, length), true, key});
        // A key's bytes advance the marker match as well, keeping it in step with the whole input.
        for (size_t i = 0; i < length; ++i) track_paste(static_cast<uint8_t>(pending_[i]));
        pending_.erase(0, length);
        break;
    }
  }
}

void InputReader::feed(std::span<const uint8_t> bytes, int64_t now_ms,
                       std::vector<InputEvent>& out) {
  now_ = now_ms;
  // Bytes leave from the front, so a remainder no longer than the new input is all new. With 1
  // byte held and 1 fed, 2 left over keep the old pause, while 1 left over starts its own.
  const size_t old_size = pending_.size();
  pending_.append(bytes.begin(), bytes.end());
  process(false, out);
  // A hold that began with these bytes starts its pause now.
  if (old_size == 0 || pending_.size() <= bytes.size()) held_since_ = now_ms;
}

void InputReader::expire(int64_t now_ms, std::vector<InputEvent>& out) {
  now_ = now_ms;
  if (pending_.empty() || now_ms < held_since_ + hold_ms_) return;
  // With final set, classify never holds, so this empties pending_.
  process(true, out);
  held_since_ = now_ms;
}

int64_t InputReader::deadline() const {
  return pending_.empty() ? -1 : held_since_ + hold_ms_;
}

}  // namespace halyard::shell
