#include "binding/core_services.h"

namespace binding {

HALYARD_UNNAMED_CORE_SERVICES(BINDING_UNNAMED_DEFINITION)

}  // namespace binding
