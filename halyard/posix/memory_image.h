// The conventional memory that a POSIX client scans for the resident: its
// signature block and the service entry it names.
#pragma once

#include <cstdint>

namespace halyard {

// Where the resident places its signature block and its service entry.
constexpr uint16_t kSignatureParagraph = 0x0A3F;
constexpr uint16_t kEntrySegment = 0x0A30;
constexpr uint16_t kEntryOffset = 0x0104;

// Fills a conventional-memory image of protocol::kConventionalSize bytes.
void write_memory_image(uint8_t* image);

}  // namespace halyard
