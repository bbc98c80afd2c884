#include "halyard/dos/far_memory.h"

#include <utility>

#include "host/dos/xms.h"

namespace halyard::dos_resident {
namespace {

uint32_t near(const void* p) {
  return dos::xms::conventional(dos::data_segment(), dos::offset_of(p));
}

void turn(dos::xms::Move& m) {
  std::swap(m.source_handle, m.target_handle);
  std::swap(m.source_offset, m.target_offset);
}

// Between extended memory and near bytes. The driver moves whole words
// only: an odd last byte goes with its neighbour, which a put writes back
// as it was. The driver refuses only bad handles and ranges, which the
// arena never asks for; a read it refused anyway gives zeros, not what the
// buffer held before.
void extended_move(uint16_t handle, uint32_t at, uint8_t* bytes, uint32_t count, bool put) {
  const uint32_t even = count & ~uint32_t{1};
  dos::xms::Move m{even, handle, at, 0, near(bytes)};
  if (put) turn(m);
  bool moved = dos::xms::move(m);
  if (moved && even != count) {
    uint8_t pair[2];
    m = dos::xms::Move{2, handle, at + even, 0, near(pair)};
    moved = dos::xms::move(m);
    if (!put) bytes[even] = pair[0];
    pair[0] = bytes[even];
    turn(m);
    if (put && moved) moved = dos::xms::move(m);
  }
  if (!moved && !put)
    for (uint32_t i = 0; i < count; ++i) bytes[i] = 0;
}

}  // namespace

void place_get(const ArenaPlace& place, uint32_t at, void* into, uint32_t count) {
  if (place.handle == 0) return dos::far_get({place.segment, place.size}, at, into, count);
  extended_move(place.handle, at, static_cast<uint8_t*>(into), count, false);
}

void place_put(const ArenaPlace& place, uint32_t at, const void* from, uint32_t count) {
  if (place.handle == 0) return dos::far_put({place.segment, place.size}, at, from, count);
  // Only read from: extended_move writes near bytes for a get alone.
  extended_move(place.handle, at, static_cast<uint8_t*>(const_cast<void*>(from)), count, true);
}

}  // namespace halyard::dos_resident
