/*
 * Holds the macro bodies to one shared byte budget and turns stored bytes into text. The setters
 * copy the caller's bytes; used_ carries the sum of the body sizes between calls, leaving out
 * descriptions and the file name.
 */
#include "halyard/macro_store.h"

#include <algorithm>
#include <cstdio>

namespace halyard {

MacroStore::MacroStore(uint32_t capacity) : capacity_(capacity) {
  for (MacroSlot& s : slots_) {
    s.description.fill(' ');
    s.key = 0xFFFF;
  }
}

// The slot must satisfy is_slot, and description must point at 40 readable bytes: no terminator is
// looked for.
void MacroStore::set_description(int slot, const uint8_t* description, uint16_t key) {
  MacroSlot& s = slots_[static_cast<size_t>(slot)];
  std::copy(description, description + kDescriptionSize, s.description.begin());
  s.key = key;
}

bool MacroStore::set_body(int slot, const uint8_t* data, size_t length) {
  if (slot == kFileNameSlot) {
    file_name_.assign(data, data + length);
    return true;
  }
  if (!is_slot(slot)) return false;
  std::vector<uint8_t>& body = slots_[static_cast<size_t>(slot)].body;
  // The old body's room counts as free: with capacity 100, used_ 100 and an old body of 30, a new
  // one of 30 fits.
  const size_t others = used_ - body.size();
  // Subtracting, rather than adding length to others, cannot wrap for a huge length.
  if (length > capacity_ - others) return false;  // used_ never exceeds capacity_
  body.assign(data, data + length);
  used_ = others + length;
  return true;
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string json_string(const uint8_t* bytes, size_t length) {
  std::string text = "\"";
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b == '"' || b == '\\') {
      text += '\\';
      text += static_cast<char>(b);
    } else if (b < 0x20 || b >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      text += escape;
    } else {
      text += static_cast<char>(b);
    }
  }
  return text + "\"";
}

}  // namespace halyard
