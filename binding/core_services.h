// The core set of service routines: files, error texts, client sessions,
// and the other numbers of the core set, one routine per service of the
// core set in the protocol's list. A routine passes its own number and its
// arguments, in order, to the gate; the result is the resident's AX. The
// file routines take hb, the near pointer of a protocol::kHandleBlockSize
// byte handle block, first, and answer status words.
#pragma once

#include <cstdint>

#include "binding/binding.h"
#include "binding/service_routines.h"
#include "protocol/services.h"

namespace binding {

#define BINDING_CORE_NAMED(number, name, set, kinds) \
  BINDING_IF(set, kCore)(BINDING_NAMED_DECLARATION(number, name))
#define BINDING_CORE_UNNAMED(number, set) \
  BINDING_IF(set, kCore)(BINDING_UNNAMED_DECLARATION(number))
HALYARD_NAMED_SERVICES(BINDING_CORE_NAMED)
HALYARD_UNNAMED_SERVICES(BINDING_CORE_UNNAMED)
#undef BINDING_CORE_NAMED
#undef BINDING_CORE_UNNAMED

// A far pointer into the caller's own data segment.
inline FarPointer far(Binding& b, uint16_t offset) {
  return FarPointer{offset, b.far_segment()};
}

}  // namespace binding
