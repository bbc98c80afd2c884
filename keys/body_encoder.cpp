/*
 * Appends at the current length; a word with room for one byte keeps its low byte and sets the
 * overflow mark.
 */
#include "keys/body_encoder.h"

namespace keys {

void BodyEncoder::append_byte(uint8_t value) {
  if (length_ >= area_.size()) {
    overflowed_ = true;
    return;
  }
  area_[length_++] = value;
}

void BodyEncoder::append_word(uint16_t value) {
  append_byte(static_cast<uint8_t>(value));
  append_byte(static_cast<uint8_t>(value >> 8));
}

}  // namespace keys
