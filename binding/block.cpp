/*
 * Copies, searches and fills bytes at 16-bit offsets that wrap from the segment's end to its
 * start. Copies and byte fills take a library call when the result is the same, and otherwise go
 * byte by byte through add(), which does the wrapping.
 */
#include "binding/block.h"

#include <cstring>

namespace binding {
namespace {

uint16_t add(uint16_t a, uint32_t b) {
  return static_cast<uint16_t>(a + b);
}
// Summed in 32 bits so that the carry is not lost; a range ending exactly at the segment's end
// does not wrap.
bool wraps(uint16_t start, uint16_t count) {
  return uint32_t{start} + count > kSegmentSize;
}

// The byte order of a copy only shows where the ranges overlap; elsewhere
// memmove gives the same bytes, much faster.
bool same_as_memmove(uint16_t source, uint16_t destination, uint16_t count, bool forward) {
  if (wraps(source, count) || wraps(destination, count)) return false;
  bool overlap = destination < source + count && source < destination + count;
  // A forward copy of 4 bytes from 10 to 11 repeats byte 10 through 11 to 14, which memmove would
  // not do, so that case is left to the loop.
  return !overlap || (forward ? destination <= source : destination >= source);
}

}  // namespace

void BlockCopy(Segment& s, uint16_t source, uint16_t destination, uint16_t count) {
  if (same_as_memmove(source, destination, count, true)) {
    std::memmove(s.at(destination), s.at(source), count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) s.set_byte(add(destination, i), s.byte(add(source, i)));
}

void BlockCopyBack(Segment& s, uint16_t source, uint16_t destination, uint16_t count) {
  if (same_as_memmove(source, destination, count, false)) {
    std::memmove(s.at(destination), s.at(source), count);
    return;
  }
  for (uint32_t i = count; i-- > 0;) s.set_byte(add(destination, i), s.byte(add(source, i)));
}

int16_t BlockFind(Segment& s, uint16_t value, uint16_t buffer, uint16_t count) {
  const uint8_t wanted = static_cast<uint8_t>(value);
  for (uint32_t i = 0; i < count; ++i)
    if (s.byte(add(buffer, i)) == wanted) return static_cast<int16_t>(i);
  return -1;
}

// count is in words: 3 words at 100 fill bytes 100 to 105.
void BlockFillWords(Segment& s, uint16_t value, uint16_t destination, uint16_t count) {
  for (uint32_t i = 0; i < count; ++i) s.set_word(add(destination, 2 * i), value);
}

void BlockFill(Segment& s, uint16_t value, uint16_t destination, uint16_t count) {
  if (!wraps(destination, count)) {
    std::memset(s.at(destination), static_cast<uint8_t>(value), count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) s.set_byte(add(destination, i), static_cast<uint8_t>(value));
}

}  // namespace binding
