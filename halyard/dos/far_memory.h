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
// the far accessors check it again.
class FarSegment final : public ClientSegment {
 public:
  explicit FarSegment(uint16_t paragraph)
      : ClientSegment(paragraph), block_{paragraph, protocol::kSegmentSize} {}

  void read_far(uint16_t offset, std::span<uint8_t> into) const override {
    dos::far_get(block_, offset, into.data(), into.size());
  }
  void write_far(uint16_t offset, std::span<const uint8_t> from) override {
    dos::far_put(block_, offset, from.data(), from.size());
  }

 private:
  dos::FarBlock block_;
};

}  // namespace halyard::dos_resident
