#include "halyard/dos/typing.h"

#include <algorithm>
#include <optional>

#include "keys/compiled_form.h"
#include "keys/key_codes.h"

namespace halyard::dos_resident {
namespace {

// Reads a slot's body without passing its end, through a window of it:
// the body lies outside the data segment.
class Reader {
 public:
  Reader(const MacroStore& store, int slot)
      : store_(store), slot_(slot), size_(store.slot(slot).length) {}
  bool at_end() const { return at_ >= size_; }

  std::optional<uint16_t> word() {
    if (size_ - at_ < 2) return std::nullopt;
    const uint8_t low = byte(), high = byte();
    return static_cast<uint16_t>(low | high << 8);
  }
  bool skip_words_until(uint16_t end) {
    for (auto w = word(); w; w = word())
      if (*w == end) return true;
    return false;
  }
  bool skip_string() {
    while (at_ < size_)
      if (byte() == 0) return true;
    return false;
  }
  bool skip_bytes(uint32_t count) {
    if (size_ - at_ < count) return false;
    at_ += count;
    return true;
  }

 private:
  uint8_t byte() {
    if (at_ < window_start_ || at_ >= window_start_ + window_size_) {
      window_start_ = at_;
      window_size_ = std::min<uint32_t>(sizeof window_, size_ - at_);
      store_.read_body(slot_, at_, {window_, window_size_});
    }
    return window_[at_++ - window_start_];
  }

  const MacroStore& store_;
  int slot_;
  uint32_t size_;
  uint32_t at_ = 0;
  uint8_t window_[256];
  uint32_t window_start_ = 0;
  uint32_t window_size_ = 0;
};

// Steps over a statement's arguments; false when the body ends inside them.
bool skip_arguments(uint16_t code, Reader& r) {
  switch (code) {
    case keys::kMenu:
      return r.skip_words_until(keys::kMenuEnd);
    case keys::kText: {
      const auto column = r.word(), row = r.word(), size = r.word();
      return column && row && size && r.skip_bytes(*size) && r.word();
    }
    case keys::kIf: {
      if (!r.word() || !r.word()) return false;
      return r.skip_string() && r.word();
    }
    case keys::kLet:
      return r.word() && r.skip_string();
    case keys::kInput:
      return r.skip_string() && r.word();
    case keys::kGosub:
      return r.skip_words_until(keys::kVariableMark) && r.word();
    case keys::kType:
      return r.word().has_value();
    default:
      return true;
  }
}

bool is_keystroke(uint16_t code) {
  const uint16_t high = code >> 8;
  return high == 0 || ((code & 0xFF) == 0 && high <= keys::kLastExtendedKey);
}

// The slot's keystrokes in order, each to key until it answers false.
template <class F>
void for_each_keystroke(const MacroStore& store, int slot, F key) {
  Reader r(store, slot);
  while (!r.at_end()) {
    const auto code = r.word();
    if (!code || !skip_arguments(*code, r)) return;
    if (is_keystroke(*code) && !key(*code)) return;
  }
}

}  // namespace

void type_body(const MacroStore& store, int slot, TypedQueue& queue) {
  for_each_keystroke(store, slot, [&](uint16_t key) { return queue.push(key); });
}

}  // namespace halyard::dos_resident
