// The macro store: 30 slots of a description, a key code and a body, and
// the record of the loaded macro file's name. The slots' records are fixed
// storage; the bodies lie packed in an arena that the platform supplies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "halyard/core/client_segment.h"
#include "halyard/core/store_arena.h"
#include "protocol/layout.h"

namespace halyard {

struct SlotRecord {
  std::array<uint8_t, protocol::kDescriptionSize> description;
  uint16_t key;
  uint32_t start;  // of the body in the arena
  uint16_t length;
};

class MacroStore {
 public:
  // Bodies can never take more: each is at most 65535 bytes long.
  static constexpr uint32_t kLargestUse = uint32_t{protocol::kSlotCount} * 0xFFFF;
  // A longer file name is recorded by its first bytes.
  static constexpr uint16_t kFileNameCapacity = 255;

  // The arena's size is the room for bodies.
  explicit MacroStore(StoreArena& arena);
  MacroStore(const MacroStore&) = delete;
  MacroStore& operator=(const MacroStore&) = delete;

  static bool is_slot(int slot) { return slot >= 0 && slot < protocol::kSlotCount; }
  const SlotRecord& slot(int slot) const { return slots_[static_cast<size_t>(slot)]; }
  std::span<const uint8_t> file_name() const { return {file_name_.data(), file_name_length_}; }
  uint32_t used() const { return used_; }
  // Bytes [from, from + into.size()) of the slot's body.
  void read_body(int slot, uint32_t from, std::span<uint8_t> into) const;

  // The description is kDescriptionSize bytes at offset.
  void set_description(int slot, const ClientSegment& segment, uint16_t offset, uint16_t key);
  // Slot kFileNameSlot records the file name. False, changing nothing, when
  // the slot is out of range or the body does not fit beside the others.
  bool set_body(int slot, const ClientSegment& segment, uint16_t offset, uint16_t length);

  // Makes other hold what this store holds; its arena is as large.
  void copy_to(MacroStore& other) const;

 private:
  void drop_body(SlotRecord& record);

  StoreArena& arena_;
  uint32_t used_ = 0;
  std::array<SlotRecord, protocol::kSlotCount> slots_;
  std::array<uint8_t, kFileNameCapacity> file_name_{};
  uint16_t file_name_length_ = 0;
};

}  // namespace halyard
