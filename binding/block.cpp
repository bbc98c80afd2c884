#include "binding/block.h"

namespace binding {
namespace {
uint16_t add(uint16_t a, uint32_t b) {
  return static_cast<uint16_t>(a + b);
}
}  // namespace

void BlockCopy(Segment& s, uint16_t source, uint16_t destination, uint16_t count) {
  for (uint32_t i = 0; i < count; ++i) s.set_byte(add(destination, i), s.byte(add(source, i)));
}

void BlockCopyBack(Segment& s, uint16_t source, uint16_t destination, uint16_t count) {
  for (uint32_t i = count; i-- > 0;) s.set_byte(add(destination, i), s.byte(add(source, i)));
}

int16_t BlockFind(Segment& s, uint16_t value, uint16_t buffer, uint16_t count) {
  const uint8_t wanted = static_cast<uint8_t>(value);
  for (uint32_t i = 0; i < count; ++i)
    if (s.byte(add(buffer, i)) == wanted) return static_cast<int16_t>(i);
  return -1;
}

void BlockFillWords(Segment& s, uint16_t value, uint16_t destination, uint16_t count) {
  for (uint32_t i = 0; i < count; ++i) s.set_word(add(destination, 2 * i), value);
}

void BlockFill(Segment& s, uint16_t value, uint16_t destination, uint16_t count) {
  for (uint32_t i = 0; i < count; ++i) s.set_byte(add(destination, i), static_cast<uint8_t>(value));
}

}  // namespace binding
