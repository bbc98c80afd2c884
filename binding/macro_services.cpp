/*
 * Emits the macro set's service routines by running both service lists through filters that expand
 * to nothing for other sets.
 */
#include "binding/macro_services.h"

#include "binding/service_definitions.h"

namespace binding {

#define BINDING_MACRO_NAMED(number, name, set, kinds) \
  BINDING_IF(set, kMacro)(BINDING_NAMED_DEFINITION(number, name))
#define BINDING_MACRO_UNNAMED(number, set) \
  BINDING_IF(set, kMacro)(BINDING_UNNAMED_DEFINITION(number))
HALYARD_NAMED_SERVICES(BINDING_MACRO_NAMED)
HALYARD_UNNAMED_SERVICES(BINDING_MACRO_UNNAMED)

}  // namespace binding
