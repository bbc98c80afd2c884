// The calling client's data segment as the resident reaches it. On the host
// it is a shared mapping; on DOS it is the caller's segment, which is not
// the resident's own, so the core never holds a plain pointer into it.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "protocol/layout.h"

namespace halyard {

class ClientSegment {
 public:
  // paragraph: the segment value that the client's DS, SS and far pointers
  // carry when they name this segment.
  explicit ClientSegment(uint16_t paragraph) : paragraph_(paragraph) {}

  uint16_t paragraph() const { return paragraph_; }

  // Both require [offset, offset + size) inside the segment.
  virtual void read(uint16_t offset, std::span<uint8_t> into) const = 0;
  virtual void write(uint16_t offset, std::span<const uint8_t> from) = 0;

  uint16_t word(uint16_t offset) const {
    uint8_t bytes[2];
    read(offset, bytes);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  }
  void set_word(uint16_t offset, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    write(offset, bytes);
  }

  // True when [offset, offset + length) lies inside the segment.
  static bool fits(uint32_t offset, uint32_t length) {
    return offset <= protocol::kSegmentSize && length <= protocol::kSegmentSize - offset;
  }

 protected:
  ~ClientSegment() = default;

 private:
  uint16_t paragraph_;
};

// A segment whose bytes the resident can address directly.
class MappedSegment final : public ClientSegment {
 public:
  MappedSegment(uint8_t* base, uint16_t paragraph) : ClientSegment(paragraph), base_(base) {}

  void read(uint16_t offset, std::span<uint8_t> into) const override {
    std::memcpy(into.data(), base_ + offset, into.size());
  }
  void write(uint16_t offset, std::span<const uint8_t> from) override {
    std::memcpy(base_ + offset, from.data(), from.size());
  }

 private:
  uint8_t* base_;
};

}  // namespace halyard
