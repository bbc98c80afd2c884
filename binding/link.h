// How a client's far call reaches the resident: the one seam between the
// binding and a platform. The host link talks to a live `halyard`, tests use
// an in-process link, and a DOS build reads real memory and makes a real far
// call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "binding/registers.h"

namespace binding {

// Where Binding::reserve() lays out static storage: offsets [first, limit)
// of the data segment.
struct StaticArea {
  uint16_t first = 0;
  uint16_t limit = 0;
};

class Link {
 public:
  virtual ~Link() = default;
  // The client's segments and stack pointer when the program starts. A
  // link without real segments gives the fixed ones of registers.h.
  virtual Registers start_registers() const;
  // The static storage of the program's data segment. Without a real one
  // it is the whole segment below the stack, offset 0 excepted (it means
  // "no data").
  virtual StaticArea static_area() const { return {kStaticFirst, kStaticLimit}; }
  // The client's data segment: kSegmentSize bytes at a fixed address, in
  // which every near pointer of a call lies.
  virtual uint8_t* segment() = 0;
  // Copies out.size() bytes of conventional memory, as the client sees it,
  // from the linear address at. False when they do not all lie in it. A
  // link that reaches no resident reads a memory without any signature.
  virtual bool read_conventional(uint32_t at, std::span<uint8_t> out) = 0;
  // Conventional memory in place, for a link that holds it as bytes, so
  // that a scan reads it without a call per paragraph; empty otherwise.
  // Reads of it answer as read_image answers.
  virtual std::span<const uint8_t> conventional_image() { return {}; }
  // Enters the resident's dispatcher at regs.cs:regs.ip with the frame in
  // the segment; on return regs holds the dispatcher's registers. False
  // when the resident is gone and the call was not answered.
  virtual bool far_call(Registers& regs) = 0;
};

inline Registers Link::start_registers() const {
  Registers regs;
  regs.ds = kClientDataSegment;
  regs.es = kClientDataSegment;
  regs.ss = kClientDataSegment;
  regs.cs = kClientCodeSegment;
  regs.sp = kStackTop;
  regs.flags = kFlagInterrupt;
  return regs;
}

// read_conventional over a memory image held as bytes.
inline bool read_image(std::span<const uint8_t> image, uint32_t at, std::span<uint8_t> out) {
  if (at > image.size() || out.size() > image.size() - at) return false;
  std::copy_n(image.begin() + at, out.size(), out.begin());
  return true;
}

}  // namespace binding
