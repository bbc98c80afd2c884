// The register file and memory model that the binding keeps from the
// real-mode original: a client has one 64 KiB data segment, which holds its
// stack, and calls the resident with an interrupt-style frame in it.
#pragma once

#include <cstdint>

#include "protocol/layout.h"

namespace binding {

struct Registers {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  uint16_t bp = 0;
  uint16_t sp = 0;
  uint16_t ds = 0;
  uint16_t es = 0;
  uint16_t ss = 0;
  uint16_t cs = 0;  // on a far call: the target's segment
  uint16_t ip = 0;  // on a far call: the target's offset
  uint16_t flags = 0;
};

// The memory sizes and the frame are the protocol's; these are its names
// as the binding's users spell them.
using protocol::kConventionalSize;
using protocol::kFirstArgumentOffset;
using protocol::kParagraph;
using protocol::kSegmentSize;

// Where a client sits in conventional memory. The resident always lies below.
constexpr uint16_t kClientCodeSegment = 0x2000;
constexpr uint16_t kClientDataSegment = 0x3000;

// The stack at the top of a segment that has no real one, and static
// storage below it.
constexpr uint16_t kStackTop = 0xFFF0;
constexpr uint16_t kStaticFirst = 0x0010;
constexpr uint16_t kStaticLimit = 0xF000;

constexpr uint16_t kFlagInterrupt = 0x0200;
constexpr uint16_t kFlagDirection = 0x0400;

}  // namespace binding
