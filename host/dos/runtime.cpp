// The runtime of the DOS programs: start-up in C++ (after start.S), the
// memory and 64-bit division helpers the compiler calls, and the C++ hooks
// of a freestanding program, which here end the program.
#include "host/dos/runtime.h"

#include <bits/functexcept.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

#include "host/dos/dos.h"
#include "host/dos/stack_args.h"

extern "C" {
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
void* __dso_handle = nullptr;
}

namespace {

constexpr uint16_t kTailOffset = 0x80;
constexpr size_t kTailSize = 128;
constexpr size_t kMaxArgs = 64;

std::array<char, kTailSize + 1> tail;
std::array<const char*, kMaxArgs> words;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// A quoted word of the tail from its opening quote at `i`: it runs to the
// next quote, blanks included, and \" in it is a quote. Its text is moved
// over the opening quote and ended with a NUL; returns where the scan goes
// on.
size_t quoted_word(size_t i, size_t length) {
  size_t to = i++;
  while (i < length && tail[i] != '\r' && tail[i] != '"') {
    if (tail[i] == '\\' && i + 1 < length && tail[i + 1] == '"') ++i;
    tail[to++] = tail[i++];
  }
  tail[to] = '\0';
  return i < length && tail[i] == '"' ? i + 1 : i;
}

// The command tail, as DOS leaves it at PSP:80h (a length byte, then the
// text), split into words at blanks; a word that begins with a double
// quote is quoted_word().
host::Args split_tail() {
  const dos::FarBlock psp{dos::psp_segment(), 0x100};
  uint8_t length = 0;
  dos::far_get(psp, kTailOffset, &length, 1);
  if (length > kTailSize - 1) length = kTailSize - 1;
  dos::far_get(psp, kTailOffset + 1, tail.data(), length);
  size_t count = 0;
  size_t i = 0;
  while (i < length && tail[i] != '\r') {
    if (is_blank(tail[i])) {
      tail[i++] = '\0';
      continue;
    }
    if (count < words.size()) words[count++] = &tail[i];
    if (tail[i] == '"') {
      i = quoted_word(i, length);
      continue;
    }
    while (i < length && tail[i] != '\r' && !is_blank(tail[i])) ++i;
    if (i < length) tail[i++] = '\0';
  }
  tail[i < length ? i : length] = '\0';
  return host::Args(words.data(), count);
}

struct Quotient {
  uint64_t quotient;
  uint64_t remainder;
};

Quotient divide(uint64_t n, uint64_t d) {
  if (d == 0) dos::fatal("Division by zero.\r\n");
  if ((n >> 32) == 0 && (d >> 32) == 0) {
    const auto a = static_cast<uint32_t>(n);
    const auto b = static_cast<uint32_t>(d);
    return {a / b, a % b};
  }
  uint64_t q = 0;
  uint64_t r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r = (r << 1) | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= uint64_t{1} << bit;
    }
  }
  return {q, r};
}

uint64_t magnitude(int64_t v) {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : v;
}

int64_t with_sign(uint64_t v, bool negative) {
  return static_cast<int64_t>(negative ? 0 - v : v);
}

}  // namespace

extern "C" [[noreturn]] HALYARD_STACK_ARGS void dos_start(uint32_t psp) {
  dos::set_psp_segment(static_cast<uint16_t>(psp));
  dos::install_critical_error_handler();
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  const int status = dos_main(split_tail());
  dos::exit(static_cast<uint8_t>(status));
}

// The compiler's own calls. Near data lies in the one data segment, and ES
// is always that segment, so the string instructions serve.
extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
  void* target = to;
  asm volatile("rep movsb" : "+D"(target), "+S"(from), "+c"(count) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  if (to <= from || count == 0) return memcpy(to, from, count);
  void* target = static_cast<uint8_t*>(to) + count - 1;
  const void* source = static_cast<const uint8_t*>(from) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(target), "+S"(source), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int value, size_t count) {
  void* target = to;
  asm volatile("rep stosb" : "+D"(target), "+c"(count) : "a"(value) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < count; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

void* memchr(const void* bytes, int value, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; ++i)
    if (p[i] == static_cast<uint8_t>(value)) return const_cast<uint8_t*>(p + i);
  return nullptr;
}

size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

uint64_t __udivdi3(uint64_t n, uint64_t d) {
  return divide(n, d).quotient;
}
uint64_t __umoddi3(uint64_t n, uint64_t d) {
  return divide(n, d).remainder;
}

int64_t __divdi3(int64_t n, int64_t d) {
  return with_sign(divide(magnitude(n), magnitude(d)).quotient, (n < 0) != (d < 0));
}

int64_t __moddi3(int64_t n, int64_t d) {
  return with_sign(divide(magnitude(n), magnitude(d)).remainder, n < 0);
}

// Static destructors never run: the program ends through DOS. The compiler
// pushes this call's arguments whatever the register convention.
HALYARD_STACK_ARGS int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}

[[noreturn]] void __cxa_pure_virtual() {
  dos::fatal("Pure virtual call.\r\n");
}
[[noreturn]] void abort() {
  dos::fatal("Program aborted.\r\n");
}

}  // extern "C"

// Nothing is ever allocated, but virtual destructors name these.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}

// Library checks that would throw end the program instead.
namespace std {
void __throw_bad_alloc() {
  dos::fatal("Out of memory.\r\n");
}
void __throw_bad_array_new_length() {
  dos::fatal("Bad array length.\r\n");
}
void __throw_length_error(const char*) {
  dos::fatal("Length error.\r\n");
}
void __throw_logic_error(const char*) {
  dos::fatal("Logic error.\r\n");
}
void __throw_out_of_range(const char*) {
  dos::fatal("Out of range.\r\n");
}
void __throw_out_of_range_fmt(const char*, ...) {
  dos::fatal("Out of range.\r\n");
}
}  // namespace std
