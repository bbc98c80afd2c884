// Extended memory through the XMS driver, where one is loaded: blocks taken
// by handle and bytes moved between them and conventional memory.
#pragma once

#include <cstdint>

namespace dos::xms {

// Finds the driver once; false where none is loaded.
bool present();

// A block of `kilobytes` KiB; 0 where the driver has none to give.
uint16_t allocate(uint16_t kilobytes);
void release(uint16_t handle);
// The free extended memory in KiB, 0 where there is no driver.
uint16_t free_kilobytes();

// One move of `length` bytes, which the driver takes only when even. Handle
// 0 names conventional memory, its offset a segment:offset pair.
struct [[gnu::packed]] Move {
  uint32_t length;
  uint16_t source_handle;
  uint32_t source_offset;
  uint16_t target_handle;
  uint32_t target_offset;
};
static_assert(sizeof(Move) == 16);

inline uint32_t conventional(uint16_t segment, uint16_t offset) {
  return uint32_t{segment} << 16 | offset;
}

// False when the driver refuses: a bad handle or range, an odd length.
bool move(const Move& request);

}  // namespace dos::xms
