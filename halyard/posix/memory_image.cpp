/*
 * Zeroes the whole image, then writes the signature block and, inside it, the far address of the
 * service entry.
 */
#include "halyard/posix/memory_image.h"

#include <cstring>

#include "protocol/layout.h"

namespace halyard {

void write_memory_image(uint8_t* image) {
  std::memset(image, 0, protocol::kConventionalSize);
  uint8_t* block = image + uint32_t{kSignatureParagraph} * protocol::kParagraph;
  block[0] = protocol::kSignatureHead;
  std::memcpy(block + 1, protocol::kSignatureTail, sizeof protocol::kSignatureTail);
  uint8_t* entry = block + protocol::kSignatureEntryOffset;
  // Offset before segment, low byte first: 0x0A30:0x0104 is stored as 04 01 30 0A.
  entry[0] = static_cast<uint8_t>(kEntryOffset);
  entry[1] = static_cast<uint8_t>(kEntryOffset >> 8);
  entry[2] = static_cast<uint8_t>(kEntrySegment);
  entry[3] = static_cast<uint8_t>(kEntrySegment >> 8);
}

}  // namespace halyard
