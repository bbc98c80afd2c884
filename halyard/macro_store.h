// The macro store: 30 slots of a description, a key code and a body, and
// the record of the loaded macro file's name. Bodies share one capacity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halyard {

constexpr int kSlotCount = 30;
constexpr int kFileNameSlot = -1;
constexpr size_t kDescriptionSize = 40;

struct MacroSlot {
  std::array<uint8_t, kDescriptionSize> description;
  uint16_t key;
  std::vector<uint8_t> body;
};

class MacroStore {
 public:
  explicit MacroStore(uint32_t capacity);

  static bool is_slot(int slot) { return slot >= 0 && slot < kSlotCount; }
  const MacroSlot& slot(int slot) const { return slots_[static_cast<size_t>(slot)]; }
  const std::vector<uint8_t>& file_name() const { return file_name_; }

  void set_description(int slot, const uint8_t* description, uint16_t key);
  // Slot kFileNameSlot records the file name. False, changing nothing, when
  // the slot is out of range or the body does not fit beside the others.
  bool set_body(int slot, const uint8_t* data, size_t length);

 private:
  uint32_t capacity_;
  size_t used_ = 0;
  std::array<MacroSlot, kSlotCount> slots_;
  std::vector<uint8_t> file_name_;
};

// Lower-case hex of bytes, "" for none.
std::string hex_bytes(const std::vector<uint8_t>& bytes);
// A JSON string whose characters stand for the bytes one by one.
std::string json_string(const uint8_t* bytes, size_t length);

}  // namespace halyard
