/*
 * Writes a twelve-byte signature block into the link's memory: eight marker bytes, then the
 * entry's offset and segment, low byte first. The whole block must fit in memory_.
 */
#include "binding/local_link.h"

namespace binding {

void LocalLink::place_signature(uint32_t paragraph, uint16_t entry_offset, uint16_t entry_segment) {
  uint8_t* p = &memory_[paragraph * kParagraph];
  const char signature[] = {'P', 'i', 'N', 'w', 'H', 'e', 'E', 'l'};
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(signature[i]);
  p[8] = static_cast<uint8_t>(entry_offset);
  p[9] = static_cast<uint8_t>(entry_offset >> 8);
  p[10] = static_cast<uint8_t>(entry_segment);
  p[11] = static_cast<uint8_t>(entry_segment >> 8);
}

}  // namespace binding
