// The calling client's data segment as the resident reaches it. On the host
// it is a shared mapping whose bytes the resident addresses directly; on
// DOS it is the caller's segment, which is not the resident's own, so the
// core reaches it only through read_far and write_far.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "protocol/layout.h"

namespace halyard {

class ClientSegment {
 public:
  uint16_t paragraph() const { return paragraph_; }

  // The segment's bytes where the resident can address them; null where it
  // cannot (DOS).
  uint8_t* bytes() const { return bytes_; }

  // All four require [offset, offset + size) inside the segment. The hot
  // path of every call: inline, and straight to memory where it can be.
  void read(uint16_t offset, std::span<uint8_t> into) const {
    if (bytes_ != nullptr)
      std::memcpy(into.data(), bytes_ + offset, into.size());
    else
      read_far(offset, into);
  }
  void write(uint16_t offset, std::span<const uint8_t> from) {
    if (bytes_ != nullptr)
      std::memcpy(bytes_ + offset, from.data(), from.size());
    else
      write_far(offset, from);
  }
  uint16_t word(uint16_t offset) const {
    if (bytes_ != nullptr) return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    uint8_t pair[2];
    read_far(offset, pair);
    return static_cast<uint16_t>(pair[0] | pair[1] << 8);
  }
  void set_word(uint16_t offset, uint16_t value) {
    const uint8_t pair[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    if (bytes_ == nullptr) return write_far(offset, pair);
    bytes_[offset] = pair[0];
    bytes_[offset + 1] = pair[1];
  }

  // True when [offset, offset + length) lies inside the segment.
  static bool fits(uint32_t offset, uint32_t length) {
    return offset <= protocol::kSegmentSize && length <= protocol::kSegmentSize - offset;
  }

 protected:
  // paragraph: the segment value that the client's DS, SS and far pointers
  // carry when they name this segment. bytes: its first byte, or null.
  explicit ClientSegment(uint16_t paragraph, uint8_t* bytes = nullptr)
      : bytes_(bytes), paragraph_(paragraph) {}
  ~ClientSegment() = default;

  // The accesses where bytes() is null.
  virtual void read_far(uint16_t offset, std::span<uint8_t> into) const = 0;
  virtual void write_far(uint16_t offset, std::span<const uint8_t> from) = 0;

 private:
  uint8_t* bytes_;
  uint16_t paragraph_;
};

// A segment whose bytes the resident can address directly.
class MappedSegment final : public ClientSegment {
 public:
  MappedSegment(uint8_t* base, uint16_t paragraph) : ClientSegment(paragraph, base) {}

 private:
  // Never reached: bytes() is never null here.
  void read_far(uint16_t offset, std::span<uint8_t> into) const override {
    std::memcpy(into.data(), bytes() + offset, into.size());
  }
  void write_far(uint16_t offset, std::span<const uint8_t> from) override {
    std::memcpy(bytes() + offset, from.data(), from.size());
  }
};

}  // namespace halyard
