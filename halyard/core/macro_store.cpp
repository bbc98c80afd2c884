#include "halyard/core/macro_store.h"

#include <algorithm>

namespace halyard {
namespace {

// Bytes move between arenas and segments through this much stack.
constexpr uint32_t kChunk = 1024;

void move_within(StoreArena& arena, uint32_t to, uint32_t from, uint32_t length) {
  uint8_t chunk[kChunk];
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min(kChunk, length - done);
    arena.get(from + done, {chunk, n});
    arena.put(to + done, {chunk, n});
    done += n;
  }
}

void copy_between(const StoreArena& source, StoreArena& target, uint32_t length) {
  uint8_t chunk[kChunk];
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min(kChunk, length - done);
    source.get(done, {chunk, n});
    target.put(done, {chunk, n});
    done += n;
  }
}

}  // namespace

MacroStore::MacroStore(StoreArena& arena) : arena_(arena) {
  for (SlotRecord& s : slots_) {
    s.description.fill(' ');
    s.key = protocol::kNoKey;
    s.start = 0;
    s.length = 0;
  }
}

void MacroStore::read_body(int slot, uint32_t from, std::span<uint8_t> into) const {
  if (!into.empty()) arena_.get(this->slot(slot).start + from, into);
}

void MacroStore::set_description(int slot, const ClientSegment& segment, uint16_t offset,
                                 uint16_t key) {
  SlotRecord& s = slots_[static_cast<size_t>(slot)];
  segment.read(offset, s.description);
  s.key = key;
}

bool MacroStore::set_body(int slot, const ClientSegment& segment, uint16_t offset,
                          uint16_t length) {
  if (slot == protocol::kFileNameSlot) {
    file_name_length_ = std::min(length, kFileNameCapacity);
    segment.read(offset, {file_name_.data(), file_name_length_});
    return true;
  }
  if (!is_slot(slot)) return false;
  SlotRecord& s = slots_[static_cast<size_t>(slot)];
  // used_ never exceeds the arena's size.
  if (length > arena_.size() - (used_ - s.length)) return false;
  // A body of the same length (a file loaded again) takes the old one's place.
  if (length != s.length) {
    drop_body(s);
    s.start = used_;
    s.length = length;
    used_ += length;
  }
  uint8_t chunk[kChunk];
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min(kChunk, length - done);
    segment.read(static_cast<uint16_t>(offset + done), {chunk, n});
    arena_.put(s.start + done, {chunk, n});
    done += n;
  }
  return true;
}

// Closes the gap that the body leaves, so that free room is always at the end.
void MacroStore::drop_body(SlotRecord& record) {
  if (record.length == 0) return;
  const uint32_t end = record.start + record.length;
  move_within(arena_, record.start, end, used_ - end);
  for (SlotRecord& s : slots_)
    if (s.start >= end && s.length > 0) s.start -= record.length;
  used_ -= record.length;
  record.start = 0;
  record.length = 0;
}

void MacroStore::copy_to(MacroStore& other) const {
  copy_between(arena_, other.arena_, used_);
  other.used_ = used_;
  other.slots_ = slots_;
  other.file_name_ = file_name_;
  other.file_name_length_ = file_name_length_;
}

}  // namespace halyard
