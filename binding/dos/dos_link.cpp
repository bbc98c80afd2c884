#include "binding/dos/dos_link.h"

#include "host/dos/dos.h"
#include "protocol/layout.h"

namespace binding {

// Offset 0 of the data segment. Laundered so that the compiler never sees
// a null pointer whose offsets it could take for undefined.
uint8_t* DosLink::segment() {
  uintptr_t base = 0;
  asm("" : "+r"(base));
  return reinterpret_cast<uint8_t*>(base);
}

bool DosLink::read_conventional(uint32_t at, std::span<uint8_t> out) {
  if (at > kConventionalSize || out.size() > kConventionalSize - at) return false;
  const uint32_t offset = at % kParagraph;
  const ::dos::FarBlock paragraph{static_cast<uint16_t>(at / kParagraph), offset + out.size()};
  ::dos::far_get(paragraph, offset, out.data(), out.size());
  return true;
}

Registers DosLink::start_registers() const {
  Registers regs;
  regs.cs = ::dos::code_segment();
  regs.ds = ::dos::data_segment();
  regs.es = regs.ds;
  regs.ss = regs.ds;
  regs.flags = kFlagInterrupt;
  return regs;
}

StaticArea DosLink::static_area() const {
  const uint16_t first = ::dos::offset_of(statics_.data());
  return {first, static_cast<uint16_t>(first + statics_.size())};
}

}  // namespace binding
