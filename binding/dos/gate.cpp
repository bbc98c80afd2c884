// The service gate on DOS: binding/dos/gate.S lays out the client's word
// frame on the real stack and makes the far call; this side hands it the
// words and the service entry and takes AX and DX back.
#include <cstddef>

#include "binding/binding.h"
#include "host/dos/stack_args.h"

extern "C" {
// The gate's static words, named by the assembly code.
binding::GateSaveArea binding_gate_save;
binding::FarPointer binding_gate_entry;
// Pushes count words, last first, enters the service entry with number in
// BX; DX:AX of the answer.
HALYARD_STACK_ARGS uint32_t binding_dos_gate(const uint16_t* words, uint32_t count,
                                             uint32_t number);
}

namespace binding {

uint16_t Binding::call(uint8_t number, std::span<const uint16_t> words) {
  binding_gate_entry = service_entry_;
  const uint32_t answer = binding_dos_gate(words.data(), words.size(), number);
  save_ = binding_gate_save;
  regs_.ax = static_cast<uint16_t>(answer);
  regs_.bx = static_cast<uint16_t>(answer >> 16);
  regs_.dx = regs_.bx;
  regs_.flags &= ~kFlagDirection;
  return regs_.ax;
}

// A C++ caller cannot leave words on the real stack: the gate alone is a
// call without arguments.
uint16_t Binding::ServiceGate(uint8_t number) {
  return call(number, {});
}

}  // namespace binding
