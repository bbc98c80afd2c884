// The DOS services the runtime and the host layer use: int 21h through one
// gate, the data segment, and bounds-checked access to memory outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dos {

// Registers in and out of an int 21h call. DS and ES name the segments the
// call sees; the data segment is restored in both afterwards.
struct Regs {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  uint16_t ds = 0;  // 0: the data segment; out: DS as the call left it
  uint16_t es = 0;  // 0: the data segment; out: ES as the call left it
  bool carry = false;
};

Regs call(Regs regs);

uint16_t data_segment();
uint16_t code_segment();
uint16_t psp_segment();
// Recorded once by the start-up code.
void set_psp_segment(uint16_t segment);

// The segment of a program's environment, at this offset of its PSP.
inline constexpr uint16_t kPspEnvironmentAt = 0x2C;

// DOS's choices of block for an allocation (int 21h AX=5801h): the lowest
// or the highest block that fits, and upper memory only or first.
inline constexpr uint16_t kFirstFit = 0;
inline constexpr uint16_t kLastFit = 2;
inline constexpr uint16_t kHighOnly = 0x40;
inline constexpr uint16_t kHighFirst = 0x80;

// The offset of a near object in the data segment.
inline uint16_t offset_of(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// Ends the program with `status` (int 21h AH=4Ch), the critical-error
// handler of the caller restored first.
[[noreturn]] void exit(uint8_t status);
// Ends the program after a broken invariant: the message on handle 2.
[[noreturn]] void fatal(std::string_view message);

// Memory outside the data segment, `paragraphs` long from `segment`; every
// access checks its range and ends the program on a bad one (DOSBox would
// wrap such an offset silently).
struct FarBlock {
  uint16_t segment = 0;
  uint32_t size = 0;  // bytes
};

void far_get(FarBlock block, uint32_t offset, void* bytes, size_t count);
void far_put(FarBlock block, uint32_t offset, const void* bytes, size_t count);
void far_fill(FarBlock block, uint32_t offset, uint8_t value, uint32_t count);
// Moves bytes within a block of at most one segment, in one copy; a move
// onto a later part of its own source is refused, as any bad range is.
void far_move(FarBlock block, uint32_t to, uint32_t from, uint32_t count);
// The segment and offset (below 16) of a byte of the block, for a DOS
// call that takes a far buffer of `count` bytes there.
struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};
FarAddress far_address(FarBlock block, uint32_t offset, uint32_t count);

// One segment's bytes [offset, offset + count), which the caller has already
// found inside it: one copy, inline, with no range check, for the resident's
// per-call accesses. DS and ES are put back from SS.
inline void far_read_checked(uint16_t segment, uint16_t offset, void* to, uint16_t count) {
  // Whole registers, whichever address size the string move takes.
  uint32_t source = offset, bytes = count;
  asm volatile(
      "movw %[segment], %%ds\n\t"
      "rep movsb\n\t"
      "pushw %%ss\n\t"
      "popw %%ds"
      : "+S"(source), "+D"(to), "+c"(bytes)
      : [segment] "m"(segment)
      : "memory");
}
inline void far_write_checked(uint16_t segment, uint16_t offset, const void* from, uint16_t count) {
  uint32_t target = offset, bytes = count;
  asm volatile(
      "movw %[segment], %%es\n\t"
      "rep movsb\n\t"
      "pushw %%ss\n\t"
      "popw %%es"
      : "+S"(from), "+D"(target), "+c"(bytes)
      : [segment] "m"(segment)
      : "memory");
}

// Moves [from, from + count) of one segment to `to`, forwards, both ranges
// already found inside it.
inline void move_within(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) {
  uint32_t target = to, source = from, bytes = count;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %[segment], %%es\n\t"
      "movw %[segment], %%ds\n\t"
      "rep movsb\n\t"
      "popw %%ds\n\t"
      "pushw %%ss\n\t"
      "popw %%es"
      : "+S"(source), "+D"(target), "+c"(bytes)
      : [segment] "r"(segment)
      : "memory");
}

// Largest piece of a far block handed to one copy or one DOS call: with an
// offset below 16 it never runs past the end of its segment.
inline constexpr uint32_t kFarPiece = 0xFFF0;

// Installs the critical-error handler (started programs) and puts back the
// one that was there (at exit).
void install_critical_error_handler();
void restore_critical_error_handler();
// Forgets a handler put in place for a program that DOS has ended since,
// without restoring its vector: DOS gave the next program its own.
void forget_critical_error_handler();

}  // namespace dos
