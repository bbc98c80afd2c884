// Sizes and constants that the programs and the resident share.
#pragma once

#include <cstdint>

namespace protocol {

// The signature block at byte 0 of a paragraph of the resident's memory:
// 'P', the seven-byte tail, then the service entry (offset, segment). No
// client holds the eight bytes together: it keeps the tail only and
// compares the first byte on its own.
inline constexpr uint8_t kSignatureHead = 'P';
inline constexpr char kSignatureTail[7] = {'i', 'N', 'w', 'H', 'e', 'E', 'l'};
inline constexpr unsigned kSignatureEntryOffset = 8;
inline constexpr unsigned kSignatureBlockSize = 12;

// Bytes that a program reserves for each file it opens through the resident.
inline constexpr uint16_t kHandleBlockSize = 530;

// The macro store.
inline constexpr int kSlotCount = 30;
inline constexpr int kFileNameSlot = -1;
inline constexpr uint16_t kDescriptionSize = 40;
// A macro without a key, and KeyCodeFor's answer for a value that names
// no key.
inline constexpr uint16_t kNoKey = 0xFFFF;

// Memory as a real-mode client sees it.
inline constexpr uint32_t kSegmentSize = 0x10000;
inline constexpr uint32_t kConventionalSize = 0xA0000;  // paragraphs 0 to 9FFFh
inline constexpr uint32_t kParagraph = 16;
// Return offset, return segment, flags, continuation word.
inline constexpr uint16_t kFirstArgumentOffset = 8;

}  // namespace protocol
