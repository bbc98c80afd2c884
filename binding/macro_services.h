// The macro set of service routines: the macro store and key codes.
#pragma once

#include <cstdint>

#include "binding/core_services.h"

namespace binding {

uint16_t MacroGetDescription(Binding& b, uint16_t slot, uint16_t buffer, FarPointer key);
uint16_t MacroSetDescription(Binding& b, uint16_t slot, uint16_t description, uint16_t key);
uint16_t MacroSetBody(Binding& b, uint16_t slot, uint16_t data, uint16_t length);
uint16_t MacroRun(Binding& b, uint16_t slot);
uint16_t KeyCharForScan(Binding& b, uint16_t scan_code);
uint16_t KeyCodeFor(Binding& b, uint16_t value);
uint16_t MacroLoadNotice(Binding& b);

BINDING_MACRO_UNNAMED(BINDING_DECLARE_SERVICE)

}  // namespace binding
