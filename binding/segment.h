// A byte view of a client's 64 KiB data segment. Offsets are near pointers;
// every access wraps at 64 KiB as a 16-bit offset does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "binding/registers.h"

namespace binding {

class Segment {
 public:
  explicit Segment(uint8_t* base) : base_(base) {}

  uint8_t* base() const { return base_; }
  uint8_t* at(uint16_t offset) const { return base_ + offset; }
  uint8_t byte(uint16_t offset) const { return base_[offset]; }
  void set_byte(uint16_t offset, uint8_t value) { base_[offset] = value; }
  uint16_t word(uint16_t offset) const {
    return static_cast<uint16_t>(base_[offset] | base_[static_cast<uint16_t>(offset + 1)] << 8);
  }
  void set_word(uint16_t offset, uint16_t value) {
    base_[offset] = static_cast<uint8_t>(value);
    base_[static_cast<uint16_t>(offset + 1)] = static_cast<uint8_t>(value >> 8);
  }
  // True when [offset, offset + length) lies inside the segment.
  static bool fits(uint32_t offset, uint32_t length) {
    return offset <= kSegmentSize && length <= kSegmentSize - offset;
  }

 private:
  uint8_t* base_;
};

}  // namespace binding
