// The resident's views of memory outside its data segment: the store's
// bodies in a far block or in extended memory, and the calling client's
// data segment.
#pragma once

#include <cstdint>
#include <span>

#include "halyard/core/client_segment.h"
#include "halyard/core/store_arena.h"
#include "host/dos/dos.h"

namespace halyard::dos_resident {

// Where an arena's bytes lie: a block of conventional memory, or where
// `handle` is not 0 an extended memory block with one spare byte after
// `size`, so that an odd count still moves as whole words.
struct ArenaPlace {
  uint16_t segment = 0;
  uint16_t handle = 0;
  uint32_t size = 0;
};

// Both require [at, at + count) inside the place.
void place_get(const ArenaPlace& place, uint32_t at, void* into, uint32_t count);
void place_put(const ArenaPlace& place, uint32_t at, const void* from, uint32_t count);

// An arena in one place.
class PlacedArena final : public StoreArena {
 public:
  PlacedArena() = default;
  explicit PlacedArena(ArenaPlace place) : place_(place) {}

  uint32_t size() const override { return place_.size; }
  void get(uint32_t at, std::span<uint8_t> into) const override {
    place_get(place_, at, into.data(), into.size());
  }
  void put(uint32_t at, std::span<const uint8_t> from) override {
    place_put(place_, at, from.data(), from.size());
  }
  const ArenaPlace& place() const { return place_; }

 private:
  ArenaPlace place_{};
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
