// The binding on DOS: the client's own data segment is the segment of the
// near pointers, conventional memory is read where it lies, and the far
// call is made by the assembly gate (binding/dos/gate.S).
#pragma once

#include <cstdint>
#include <span>

#include "binding/link.h"

namespace binding {

class DosLink final : public Link {
 public:
  // statics: the program's buffers, an object of its data segment, which
  // Binding::reserve() lays out.
  template <typename Statics>
  explicit DosLink(Statics& statics)
      : statics_(reinterpret_cast<uint8_t*>(&statics), sizeof(Statics)) {}

  uint8_t* segment() override;
  bool read_conventional(uint32_t at, std::span<uint8_t> out) override;
  // Never used: the gate calls the service entry itself.
  bool far_call(Registers&) override { return false; }
  Registers start_registers() const override;
  StaticArea static_area() const override;

 private:
  std::span<uint8_t> statics_;
};

}  // namespace binding
