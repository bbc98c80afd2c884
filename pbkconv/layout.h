// The fixed shapes of the phone-book file and of the converter's buffers.
#pragma once

#include <cstdint>

#include "host/platform.h"

namespace pbkconv {

constexpr int kBlocksPerEntry = 6;
constexpr int kBlockSize = 72;
constexpr int kEntryHeaderWords = 6;
constexpr int kEntryHeaderSize = 2 * kEntryHeaderWords;
// Six blocks less the entry header.
constexpr int kTextCapacity = (kBlocksPerEntry - 1) * kBlockSize - kEntryHeaderSize + kBlockSize;
// Where continuation block k (1 to 5) begins in the entry text.
constexpr int continuation_offset(int k) {
  return kBlockSize - kEntryHeaderSize + kBlockSize * (k - 1);
}
constexpr int kHighestLineIndex = 6;
constexpr int kLineWidth = 62;
constexpr int kLineBufferSize = 414;
constexpr int kIndexCapacity = 2000;

// The file header: two block counts, two zero words, the entry count word
// and the index of 4-byte slots (first block number, index key).
constexpr int kBlockCountOffset = 0;
constexpr int kBlockCount2Offset = 2;
constexpr int kEntryCountOffset = 8;
constexpr int kIndexOffset = 10;
constexpr int kSlotSize = 4;
constexpr int kHeaderSize = kIndexOffset + kSlotSize * kIndexCapacity;
constexpr uint16_t kEntryCountMark = 0x4000;  // set in the file's count word
constexpr uint16_t kEntryCountMask = 0x1FFF;  // bits 13 to 15 clear in memory

// The entry record: five continuation numbers and the text length, then
// the text. Its first 72 bytes are the entry's first block.
constexpr int kTextLengthOffset = 10;
constexpr int kRecordSize = kEntryHeaderSize + kTextCapacity;

// In-memory key texts, one per index slot: 15 bytes and a zero.
constexpr int kKeyTextLength = 15;
constexpr int kKeyTextStored = 14;
constexpr int kKeyTextSize = 16;

constexpr int kWorkAreaSize =
    kHeaderSize + kRecordSize + kKeyTextSize * kIndexCapacity + kLineBufferSize;

constexpr int kErrorTextSize = 256;
constexpr uint16_t kErrorTextCapacity = 127;
// Names up to the host's path length; the output name gets ".pbk" on top.
constexpr int kNameCapacity = host::kPathCapacity;
constexpr int kExtensionLength = 4;

// Blocks taken by an entry of text length L.
constexpr int blocks_for(int length) {
  int blocks = 1;
  for (int k = 1; k < kBlocksPerEntry; ++k)
    if (continuation_offset(k) < length) ++blocks;
  return blocks;
}

}  // namespace pbkconv
