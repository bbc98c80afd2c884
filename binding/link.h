// How a client's far call reaches the resident. The host link talks to a
// live `halyard`; tests use an in-process link.
#pragma once

#include <cstdint>
#include <span>

#include "binding/registers.h"

namespace binding {

class Link {
 public:
  virtual ~Link() = default;
  // The client's data segment: kSegmentSize bytes at a fixed address.
  virtual uint8_t* segment() = 0;
  // Conventional memory as the client sees it, at least kConventionalSize
  // bytes. Obtained from the live resident on first use; without one it
  // holds no signature.
  virtual std::span<const uint8_t> conventional_memory() = 0;
  // Enters the resident's dispatcher at regs.cs:regs.ip with the frame in
  // the segment; on return regs holds the dispatcher's registers. False
  // when the resident is gone and the call was not answered.
  virtual bool far_call(Registers& regs) = 0;
};

}  // namespace binding
