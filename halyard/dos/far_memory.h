// The resident's views of memory outside its data segment: the store's
// bodies in a far block, and the calling client's data segment.
#pragma once

#include <cstdint>
#include <span>

#include "halyard/core/client_segment.h"
#include "halyard/core/store_arena.h"
#include "host/dos/dos.h"

namespace halyard::dos_resident {

// An arena in a block that DOS allocated.
class FarArena final : public StoreArena {
 public:
  FarArena() = default;
  explicit FarArena(dos::FarBlock block) : block_(block) {}

  uint32_t size() const override { return block_.size; }
  void get(uint32_t at, std::span<uint8_t> into) const override {
    dos::far_get(block_, at, into.data(), into.size());
  }
  void put(uint32_t at, std::span<const uint8_t> from) override {
    dos::far_put(block_, at, from.data(), from.size());
  }
  dos::FarBlock block() const { return block_; }

 private:
  dos::FarBlock block_{};
};

// The caller's 64 KiB data segment. The core checks every range first;
// the one check here is the end of the segment, inline, since every call
// reads its frame through it.
class FarSegment final : public ClientSegment {
 public:
  explicit FarSegment(uint16_t paragraph) : ClientSegment(paragraph) {}

  void read_far(uint16_t offset, std::span<uint8_t> into) const override {
    check(offset, into.size());
    dos::far_read_checked(paragraph(), offset, into.data(), static_cast<uint16_t>(into.size()));
  }
  void write_far(uint16_t offset, std::span<const uint8_t> from) override {
    check(offset, from.size());
    dos::far_write_checked(paragraph(), offset, from.data(), static_cast<uint16_t>(from.size()));
  }

 private:
  static void check(uint16_t offset, size_t count) {
    if (count >= protocol::kSegmentSize || count > protocol::kSegmentSize - offset)
      dos::fatal("Far access out of range.\r\n");
  }
};

}  // namespace halyard::dos_resident
