#include "binding/core_services.h"

namespace binding {

uint16_t FileOpen(Binding& b, uint16_t hb, uint16_t name, uint16_t length, uint16_t bare_name,
                  uint16_t zero) {
  return b.call(6, {hb, name, length, bare_name, zero});
}
uint16_t FileCreateNew(Binding& b, uint16_t hb, uint16_t name, uint16_t length, uint16_t zero1,
                       uint16_t zero2) {
  return b.call(8, {hb, name, length, zero1, zero2});
}
uint16_t FileCreate(Binding& b, uint16_t hb, uint16_t name, uint16_t length, uint16_t bare_name,
                    uint16_t zero) {
  return b.call(9, {hb, name, length, bare_name, zero});
}
uint16_t FileRead(Binding& b, uint16_t hb, FarPointer buffer, uint16_t count, uint16_t count_read) {
  return b.call(10, {hb, buffer.offset, buffer.segment, count, count_read});
}
uint16_t FileWrite(Binding& b, uint16_t hb, FarPointer buffer, uint16_t count) {
  return b.call(11, {hb, buffer.offset, buffer.segment, count});
}
uint16_t FileSeek(Binding& b, uint16_t hb, uint16_t origin, uint32_t offset) {
  return b.call(12,
                {hb, origin, static_cast<uint16_t>(offset), static_cast<uint16_t>(offset >> 16)});
}
uint16_t FileTell(Binding& b, uint16_t hb, uint16_t position) {
  return b.call(13, {hb, position});
}
uint16_t FileClose(Binding& b, uint16_t hb) {
  return b.call(14, {hb});
}
uint16_t ErrorText(Binding& b, uint16_t err, uint16_t buffer, uint16_t capacity, uint16_t length) {
  return b.call(23, {err, buffer, capacity, length});
}
uint16_t FileDelete(Binding& b, uint16_t name, uint16_t length, uint16_t zero) {
  return b.call(27, {name, length, zero});
}
uint16_t ClientEnter(Binding& b) {
  return b.call(29, {});
}
uint16_t ClientLeave(Binding& b) {
  return b.call(30, {});
}

BINDING_CORE_UNNAMED(BINDING_DEFINE_SERVICE)

}  // namespace binding
