// What the service routines share: the check that a routine's parameters
// pass the words its service takes, and the routines of the services
// without a name, which pass whatever words their caller gives.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "binding/binding.h"
#include "protocol/services.h"

namespace binding {
namespace routine {

// The argument words a parameter type passes: a near pointer, count or
// plain word is one uint16_t, a far pointer ("os") one FarPointer, a
// 32-bit value ("lu") one uint32_t.
template <typename T>
struct Passes;
template <>
struct Passes<uint16_t> {
  static constexpr bool words(const char* kinds, unsigned& at) {
    const char kind = kinds[at++];
    return kind == 'h' || kind == 'n' || kind == 'c' || kind == 'w';
  }
};
template <>
struct Passes<FarPointer> {
  static constexpr bool words(const char* kinds, unsigned& at) {
    at += 2;
    return kinds[at - 2] == 'o' && kinds[at - 1] == 's';
  }
};
template <>
struct Passes<uint32_t> {
  static constexpr bool words(const char* kinds, unsigned& at) {
    at += 2;
    return kinds[at - 2] == 'l' && kinds[at - 1] == 'u';
  }
};

// True when the routine's parameters pass exactly the words of the named
// service `number`, in order.
template <typename... P>
constexpr bool passes(uint16_t (*)(Binding&, P...), unsigned number) {
  const char* kinds = protocol::named_service(number)->kinds;
  unsigned at = 0;
  return (Passes<P>::words(kinds, at) && ...) && kinds[at] == '\0';
}

constexpr uint16_t low_word(uint32_t value) {
  return static_cast<uint16_t>(value);
}
constexpr uint16_t high_word(uint32_t value) {
  return static_cast<uint16_t>(value >> 16);
}

}  // namespace routine
}  // namespace binding

#define BINDING_UNNAMED_DECLARATION(number) \
  uint16_t Service##number(Binding& b, std::initializer_list<uint16_t> words = {});
#define BINDING_UNNAMED_DEFINITION(number)                                      \
  uint16_t Service##number(Binding& b, std::initializer_list<uint16_t> words) { \
    return b.call(number, words);                                               \
  }
