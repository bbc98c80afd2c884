// Block routines over the data segment. Pointers are near; a count of 0
// does nothing.
#pragma once

#include <cstdint>

#include "binding/segment.h"

namespace binding {

// First byte first.
void BlockCopy(Segment& s, uint16_t source, uint16_t destination, uint16_t count);
// Last byte first, so a move to a higher overlapping destination is safe.
void BlockCopyBack(Segment& s, uint16_t source, uint16_t destination, uint16_t count);
// Index of the first byte equal to the low byte of value; -1 when none.
int16_t BlockFind(Segment& s, uint16_t value, uint16_t buffer, uint16_t count);
void BlockFillWords(Segment& s, uint16_t value, uint16_t destination, uint16_t count);
void BlockFill(Segment& s, uint16_t value, uint16_t destination, uint16_t count);

}  // namespace binding
