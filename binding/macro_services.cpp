#include "binding/macro_services.h"

namespace binding {

HALYARD_UNNAMED_MACRO_SERVICES(BINDING_UNNAMED_DEFINITION)

}  // namespace binding
