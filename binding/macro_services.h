// The macro set of service routines: the macro store and key codes. Slots
// are 0 to 29; a description is 40 blank-padded characters.
#pragma once

#include <cstdint>

#include "binding/core_services.h"

namespace binding {

// word: a far pointer to a word the resident may fill.
inline uint16_t MacroGetDescription(Binding& b, uint16_t slot, uint16_t buffer, FarPointer word) {
  return b.call(protocol::kMacroGetDescription, {slot, buffer, word.offset, word.segment});
}
// key: the macro's key code, or 0xFFFF for none.
inline uint16_t MacroSetDescription(Binding& b, uint16_t slot, uint16_t description, uint16_t key) {
  return b.call(protocol::kMacroSetDescription, {slot, description, key});
}
// Slot 0xFFFF records the loaded file's name; data 0 of length 0 empties
// a slot.
inline uint16_t MacroSetBody(Binding& b, uint16_t slot, uint16_t data, uint16_t length) {
  return b.call(protocol::kMacroSetBody, {slot, data, length});
}
inline uint16_t MacroRun(Binding& b, uint16_t slot) {
  return b.call(protocol::kMacroRun, {slot});
}
inline uint16_t KeyCharForScan(Binding& b, uint16_t scan) {
  return b.call(protocol::kKeyCharForScan, {scan});
}
// key: a character code, minus an extended key code, or a numeric key form.
inline uint16_t KeyCodeFor(Binding& b, uint16_t key) {
  return b.call(protocol::kKeyCodeFor, {key});
}
inline uint16_t MacroLoadNotice(Binding& b) {
  return b.call(protocol::kMacroLoadNotice, {});
}

static_assert(routine::passes(&MacroGetDescription, protocol::kMacroGetDescription));
static_assert(routine::passes(&MacroSetDescription, protocol::kMacroSetDescription));
static_assert(routine::passes(&MacroSetBody, protocol::kMacroSetBody));
static_assert(routine::passes(&MacroRun, protocol::kMacroRun));
static_assert(routine::passes(&KeyCharForScan, protocol::kKeyCharForScan));
static_assert(routine::passes(&KeyCodeFor, protocol::kKeyCodeFor));
static_assert(routine::passes(&MacroLoadNotice, protocol::kMacroLoadNotice));

HALYARD_UNNAMED_MACRO_SERVICES(BINDING_UNNAMED_DECLARATION)

}  // namespace binding
