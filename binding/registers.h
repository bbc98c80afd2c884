// The register file and memory model that the binding keeps from the
// real-mode original: a client has one 64 KiB data segment, which holds its
// stack, and calls the resident with an interrupt-style frame in it.
#pragma once

#include <cstdint>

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

constexpr uint32_t kSegmentSize = 0x10000;
// Paragraphs 0x0000 to 0x9FFF at least.
constexpr uint32_t kConventionalSize = 0xA0000;
constexpr uint32_t kParagraph = 16;

// Where a client sits in conventional memory. The resident always lies below.
constexpr uint16_t kClientCodeSegment = 0x2000;
constexpr uint16_t kClientDataSegment = 0x3000;

constexpr uint16_t kFlagInterrupt = 0x0200;
constexpr uint16_t kFlagDirection = 0x0400;

// Offset of the first argument word above the dispatcher's stack pointer:
// return offset, return segment, flags, continuation word.
constexpr uint16_t kFirstArgumentOffset = 8;

}  // namespace binding
