// The macro set of service routines: the macro store and key codes, one
// routine per service of the macro set in the protocol's list.
#pragma once

#include <cstdint>

#include "binding/core_services.h"

namespace binding {

#define BINDING_MACRO_NAMED(number, name, set, kinds) \
  BINDING_IF(set, kMacro)(BINDING_NAMED_DECLARATION(number, name))
#define BINDING_MACRO_UNNAMED(number, set) \
  BINDING_IF(set, kMacro)(BINDING_UNNAMED_DECLARATION(number))
HALYARD_NAMED_SERVICES(BINDING_MACRO_NAMED)
HALYARD_UNNAMED_SERVICES(BINDING_MACRO_UNNAMED)
#undef BINDING_MACRO_NAMED
#undef BINDING_MACRO_UNNAMED

}  // namespace binding
