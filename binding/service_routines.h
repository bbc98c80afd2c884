// How the service routines are made from the protocol's service list. A
// named service gets a routine with typed parameters read off its argument
// kinds: a far pointer ("os") is one FarPointer, a 32-bit value ("lu") one
// uint32_t, every other word one uint16_t. A service without a name gets
// ServiceN, which passes whatever words its caller gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "binding/binding.h"
#include "protocol/services.h"

namespace binding {
namespace routine {

enum class Param : unsigned char { kWord, kFar, kLong };

constexpr const char* kinds_of(unsigned number) {
  return protocol::named_service(number)->kinds;
}

// A far pointer's or a 32-bit value's two words always come as a pair.
constexpr bool well_formed(const char* kinds) {
  for (unsigned i = 0; kinds[i] != '\0'; ++i) {
    const char kind = kinds[i];
    if (kind == 's' || kind == 'u') return false;
    if (kind == 'o' && kinds[++i] != 's') return false;
    if (kind == 'l' && kinds[++i] != 'u') return false;
  }
  return true;
}

constexpr unsigned param_count(const char* kinds) {
  unsigned count = 0;
  for (unsigned i = 0; kinds[i] != '\0'; ++i, ++count)
    if (kinds[i] == 'o' || kinds[i] == 'l') ++i;
  return count;
}

constexpr Param param_at(const char* kinds, unsigned index) {
  unsigned i = 0;
  for (; index > 0; --index) i += kinds[i] == 'o' || kinds[i] == 'l' ? 2 : 1;
  return kinds[i] == 'o' ? Param::kFar : kinds[i] == 'l' ? Param::kLong : Param::kWord;
}

template <Param P>
struct ParamType {
  using type = uint16_t;
};
template <>
struct ParamType<Param::kFar> {
  using type = FarPointer;
};
template <>
struct ParamType<Param::kLong> {
  using type = uint32_t;
};

template <unsigned N, typename = std::make_index_sequence<param_count(kinds_of(N))>>
struct SignatureOf;
template <unsigned N, std::size_t... I>
struct SignatureOf<N, std::index_sequence<I...>> {
  static_assert(well_formed(kinds_of(N)));
  using type = uint16_t(Binding&, typename ParamType<param_at(kinds_of(N), I)>::type...);
};

}  // namespace routine

// The function type of named service N's routine.
template <unsigned N>
using ServiceSignature = typename routine::SignatureOf<N>::type;

// Named service N's routine; each set's library instantiates its own.
template <unsigned N, typename = ServiceSignature<N>>
struct ServiceRoutine;
template <unsigned N, typename... P>
struct ServiceRoutine<N, uint16_t(Binding&, P...)> {
  static uint16_t call(Binding& b, P... args);
};

}  // namespace binding

// BINDING_IF(set, wanted)(text) gives text when set is wanted, else nothing.
#define BINDING_IF(set, wanted) BINDING_IF_##set##_##wanted
#define BINDING_IF_kCore_kCore(...) __VA_ARGS__
#define BINDING_IF_kCore_kMacro(...)
#define BINDING_IF_kMacro_kCore(...)
#define BINDING_IF_kMacro_kMacro(...) __VA_ARGS__

#define BINDING_NAMED_DECLARATION(number, name)  \
  extern template struct ServiceRoutine<number>; \
  inline constexpr ServiceSignature<number>& name = ServiceRoutine<number>::call;
#define BINDING_UNNAMED_DECLARATION(number) \
  uint16_t Service##number(Binding& b, std::initializer_list<uint16_t> words = {});
