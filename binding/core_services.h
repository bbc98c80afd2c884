// The core set of service routines: files, error texts, client sessions,
// and the other numbers of the core set. A routine passes its own number
// and its arguments, in order, to the gate; the result is the resident's
// AX. The file routines take hb, the near pointer of a
// protocol::kHandleBlockSize byte handle block, first, and answer status
// words; names and buffers are near pointers, texts carry their length.
#pragma once

#include <cstdint>

#include "binding/binding.h"
#include "binding/service_routines.h"
#include "protocol/services.h"

namespace binding {

// bare_name is 1 when the name holds neither ':' nor '\'.
inline uint16_t FileOpen(Binding& b, uint16_t hb, uint16_t name, uint16_t length,
                         uint16_t bare_name, uint16_t zero) {
  return b.call(protocol::kFileOpen, {hb, name, length, bare_name, zero});
}
inline uint16_t FileCreateNew(Binding& b, uint16_t hb, uint16_t name, uint16_t length,
                              uint16_t zero, uint16_t zero_too) {
  return b.call(protocol::kFileCreateNew, {hb, name, length, zero, zero_too});
}
inline uint16_t FileCreate(Binding& b, uint16_t hb, uint16_t name, uint16_t length,
                           uint16_t bare_name, uint16_t zero) {
  return b.call(protocol::kFileCreate, {hb, name, length, bare_name, zero});
}
// count_read: the near pointer of the word that receives the count read.
inline uint16_t FileRead(Binding& b, uint16_t hb, FarPointer buffer, uint16_t count,
                         uint16_t count_read) {
  return b.call(protocol::kFileRead, {hb, buffer.offset, buffer.segment, count, count_read});
}
inline uint16_t FileWrite(Binding& b, uint16_t hb, FarPointer buffer, uint16_t count) {
  return b.call(protocol::kFileWrite, {hb, buffer.offset, buffer.segment, count});
}
// origin 0 is the start, 2 the end.
inline uint16_t FileSeek(Binding& b, uint16_t hb, uint16_t origin, uint32_t offset) {
  return b.call(protocol::kFileSeek,
                {hb, origin, routine::low_word(offset), routine::high_word(offset)});
}
// position: the near pointer of the 32-bit position.
inline uint16_t FileTell(Binding& b, uint16_t hb, uint16_t position) {
  return b.call(protocol::kFileTell, {hb, position});
}
inline uint16_t FileClose(Binding& b, uint16_t hb) {
  return b.call(protocol::kFileClose, {hb});
}
// length: the near pointer of the word that receives the text's length.
inline uint16_t ErrorText(Binding& b, uint16_t status, uint16_t buffer, uint16_t capacity,
                          uint16_t length) {
  return b.call(protocol::kErrorText, {status, buffer, capacity, length});
}
inline uint16_t FileDelete(Binding& b, uint16_t name, uint16_t length, uint16_t zero) {
  return b.call(protocol::kFileDelete, {name, length, zero});
}
inline uint16_t ClientEnter(Binding& b) {
  return b.call(protocol::kClientEnter, {});
}
inline uint16_t ClientLeave(Binding& b) {
  return b.call(protocol::kClientLeave, {});
}

static_assert(routine::passes(&FileOpen, protocol::kFileOpen));
static_assert(routine::passes(&FileCreateNew, protocol::kFileCreateNew));
static_assert(routine::passes(&FileCreate, protocol::kFileCreate));
static_assert(routine::passes(&FileRead, protocol::kFileRead));
static_assert(routine::passes(&FileWrite, protocol::kFileWrite));
static_assert(routine::passes(&FileSeek, protocol::kFileSeek));
static_assert(routine::passes(&FileTell, protocol::kFileTell));
static_assert(routine::passes(&FileClose, protocol::kFileClose));
static_assert(routine::passes(&ErrorText, protocol::kErrorText));
static_assert(routine::passes(&FileDelete, protocol::kFileDelete));
static_assert(routine::passes(&ClientEnter, protocol::kClientEnter));
static_assert(routine::passes(&ClientLeave, protocol::kClientLeave));

HALYARD_UNNAMED_CORE_SERVICES(BINDING_UNNAMED_DECLARATION)

// A far pointer into the caller's own data segment.
inline FarPointer far(Binding& b, uint16_t offset) {
  return FarPointer{offset, b.far_segment()};
}

}  // namespace binding
