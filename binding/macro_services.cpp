#include "binding/macro_services.h"

namespace binding {

uint16_t MacroGetDescription(Binding& b, uint16_t slot, uint16_t buffer, FarPointer key) {
  return b.call(72, {slot, buffer, key.offset, key.segment});
}
uint16_t MacroSetDescription(Binding& b, uint16_t slot, uint16_t description, uint16_t key) {
  return b.call(73, {slot, description, key});
}
uint16_t MacroSetBody(Binding& b, uint16_t slot, uint16_t data, uint16_t length) {
  return b.call(75, {slot, data, length});
}
uint16_t MacroRun(Binding& b, uint16_t slot) {
  return b.call(78, {slot});
}
uint16_t KeyCharForScan(Binding& b, uint16_t scan_code) {
  return b.call(81, {scan_code});
}
uint16_t KeyCodeFor(Binding& b, uint16_t value) {
  return b.call(82, {value});
}
uint16_t MacroLoadNotice(Binding& b) {
  return b.call(117, {});
}

BINDING_MACRO_UNNAMED(BINDING_DEFINE_SERVICE)

}  // namespace binding
