/*
 * Expands the protocol's service lists into the routine definitions of the core set, matching the
 * declarations that the header generates.
 */
#include "binding/core_services.h"

#include "binding/service_definitions.h"

namespace binding {

#define BINDING_CORE_NAMED(number, name, set, kinds) \
  BINDING_IF(set, kCore)(BINDING_NAMED_DEFINITION(number, name))
#define BINDING_CORE_UNNAMED(number, set) BINDING_IF(set, kCore)(BINDING_UNNAMED_DEFINITION(number))
HALYARD_NAMED_SERVICES(BINDING_CORE_NAMED)
HALYARD_UNNAMED_SERVICES(BINDING_CORE_UNNAMED)

}  // namespace binding
