// What the service routines of the core share: one call's view of the
// client (its segment and argument words) and the checks of pointers
// against the segment.
#pragma once

#include <array>
#include <cstdint>

#include "halyard/core/core.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"

namespace halyard::detail {

struct Call {
  CoreState& core;
  Client& client;
  ClientSegment& segment;
  std::array<uint16_t, protocol::kMaxArgumentWords> arg{};
};

inline bool near_fits(uint16_t offset, uint32_t length) {
  return ClientSegment::fits(offset, length);
}
// A far pointer is good only into the client's own data segment.
inline bool far_fits(const Call& call, uint16_t offset, uint16_t segment, uint32_t length) {
  return segment == call.segment.paragraph() && near_fits(offset, length);
}
inline bool block_fits(uint16_t block) {
  return near_fits(block, protocol::kHandleBlockSize);
}

using Handler = uint16_t (*)(Call&);

// One routine per named service; each answers AX.
#define HALYARD_SERVICE_ROUTINE(number, name, set, kinds) uint16_t name(Call& call);
HALYARD_NAMED_SERVICES(HALYARD_SERVICE_ROUTINE)
#undef HALYARD_SERVICE_ROUTINE

// Drops the holder's roll-back copy and gives its room back.
void give_back_copy(CoreState& core);

// Closes the file that the block names, if any; its status, or 6.
uint16_t close_file(Call& call, uint16_t block);

}  // namespace halyard::detail
