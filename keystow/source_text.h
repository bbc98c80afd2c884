// The macro source as the loader reads it: bytes with a length, no
// terminator. Lines end with LF.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keys/macro_text.h"

namespace keystow {

// The most of a file that is read and compiled.
constexpr size_t kSourceSize = keys::kMacroSourceSize;

constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

struct SourceText {
  const uint8_t* bytes = nullptr;
  size_t length = 0;

  // Past the end the text reads as NUL bytes, as the zero-filled source
  // buffer does, so no scan ever leaves the text.
  uint8_t at(size_t i) const { return i < length ? bytes[i] : 0; }
};

// A decimal number: blanks and tabs skipped, an optional sign, the digits up
// to the first non-digit; 16 bits, higher digits wrap around.
struct Number {
  int16_t value = 0;
  size_t position = 0;
};
Number read_number(const SourceText& text, size_t p);

inline bool is_digit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// The position just past the next LF at or after p, or end.
size_t past_line_end(const SourceText& text, size_t p, size_t end);

// Advances p until the character there is c or p reaches end.
size_t move_to(const SourceText& text, size_t p, size_t end, uint8_t c);

}  // namespace keystow
