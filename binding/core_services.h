// The core set of service routines: files, error texts, client sessions,
// and the other numbers of the core set.
#pragma once

#include <cstdint>

#include "binding/binding.h"
#include "binding/service_lists.h"

namespace binding {

// hb: near pointer to a 530-byte handle block. Results are status words.
uint16_t FileOpen(Binding& b, uint16_t hb, uint16_t name, uint16_t length, uint16_t bare_name,
                  uint16_t zero);
uint16_t FileCreateNew(Binding& b, uint16_t hb, uint16_t name, uint16_t length, uint16_t zero1,
                       uint16_t zero2);
uint16_t FileCreate(Binding& b, uint16_t hb, uint16_t name, uint16_t length, uint16_t bare_name,
                    uint16_t zero);
uint16_t FileRead(Binding& b, uint16_t hb, FarPointer buffer, uint16_t count, uint16_t count_read);
uint16_t FileWrite(Binding& b, uint16_t hb, FarPointer buffer, uint16_t count);
uint16_t FileSeek(Binding& b, uint16_t hb, uint16_t origin, uint32_t offset);
uint16_t FileTell(Binding& b, uint16_t hb, uint16_t position);
uint16_t FileClose(Binding& b, uint16_t hb);
uint16_t ErrorText(Binding& b, uint16_t err, uint16_t buffer, uint16_t capacity, uint16_t length);
uint16_t FileDelete(Binding& b, uint16_t name, uint16_t length, uint16_t zero);
uint16_t ClientEnter(Binding& b);
uint16_t ClientLeave(Binding& b);

#define BINDING_DECLARE_SERVICE(n) \
  uint16_t Service##n(Binding& b, std::initializer_list<uint16_t> args = {});
BINDING_CORE_UNNAMED(BINDING_DECLARE_SERVICE)

// A far pointer into the caller's own data segment.
inline FarPointer far(Binding& b, uint16_t offset) {
  return FarPointer{offset, b.far_segment()};
}

}  // namespace binding
