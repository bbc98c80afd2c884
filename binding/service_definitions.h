// The bodies of the service routines, for the two sets' own sources only:
// each set's library carries the code of its routines and no other.
#pragma once

#include "binding/service_routines.h"

namespace binding {
namespace routine {

inline void put(uint16_t*& at, uint16_t word) {
  *at++ = word;
}
inline void put(uint16_t*& at, FarPointer pointer) {
  *at++ = pointer.offset;
  *at++ = pointer.segment;
}
inline void put(uint16_t*& at, uint32_t value) {
  *at++ = static_cast<uint16_t>(value);
  *at++ = static_cast<uint16_t>(value >> 16);
}

}  // namespace routine

template <unsigned N, typename... P>
uint16_t ServiceRoutine<N, uint16_t(Binding&, P...)>::call(Binding& b, P... args) {
  uint16_t words[protocol::kMaxArgumentWords + 1];
  uint16_t* end = words;
  (routine::put(end, args), ...);
  return b.call(N, std::span<const uint16_t>(words, static_cast<size_t>(end - words)));
}

}  // namespace binding

#define BINDING_NAMED_DEFINITION(number, name) template struct ServiceRoutine<number>;
#define BINDING_UNNAMED_DEFINITION(number)                                      \
  uint16_t Service##number(Binding& b, std::initializer_list<uint16_t> words) { \
    return b.call(number, words);                                               \
  }
