// Writes a compiled body into a caller's fixed area. Nothing is ever
// written past its end: an append that does not fit is dropped and marks
// the area as overflowed, so that the caller can take the item back out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace keys {

class BodyEncoder {
 public:
  explicit BodyEncoder(std::span<uint8_t> area) : area_(area) {}

  size_t length() const { return length_; }
  bool overflowed() const { return overflowed_; }

  void reset() { cut_to(0); }
  void cut_to(size_t length) {
    length_ = length;
    overflowed_ = false;
  }
  void append_byte(uint8_t value);
  // Low byte first; a word may start at an odd position.
  void append_word(uint16_t value);

 private:
  std::span<uint8_t> area_;
  size_t length_ = 0;
  bool overflowed_ = false;
};

}  // namespace keys
