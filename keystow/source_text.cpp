/*
 * Scans macro text by offset for numbers, line ends and stop characters; the callers hold the
 * position and move it themselves.
 */
#include "keystow/source_text.h"

namespace keystow {

Number read_number(const SourceText& text, size_t p) {
  while (text.at(p) == ' ' || text.at(p) == '\t') ++p;
  bool negative = false;
  if (text.at(p) == '-' || text.at(p) == '+') negative = text.at(p++) == '-';
  uint16_t value = 0;
  // Each step keeps the low 16 bits, so 65537 comes out as 1 and 40000 as -25536 once signed.
  for (; is_digit(text.at(p)); ++p) value = static_cast<uint16_t>(value * 10 + (text.at(p) - '0'));
  if (negative) value = static_cast<uint16_t>(-value);
  return Number{static_cast<int16_t>(value), p};
}

size_t past_line_end(const SourceText& text, size_t p, size_t end) {
  while (p < end && text.at(p) != kLineFeed) ++p;
  return p < end ? p + 1 : p;
}

size_t move_to(const SourceText& text, size_t p, size_t end, uint8_t c) {
  while (p < end && text.at(p) != c) ++p;
  return p;
}

}  // namespace keystow
