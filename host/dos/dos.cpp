#include "host/dos/dos.h"

extern "C" void dos_critical_error();

namespace dos {
namespace {

constexpr uint32_t kSegmentBytes = 0x10000;
uint16_t the_psp;
uint16_t old_critical_offset;
uint16_t old_critical_segment;
// True while the two words above hold a vector to put back; without it, an exit before
// installation would set the vector to 0:0.
bool critical_installed;

void check_range(FarBlock block, uint32_t offset, uint32_t count) {
  // Written as a subtraction because offset + count could wrap at 32 bits; the first test keeps
  // the difference from going below zero. An offset equal to the size passes with a count of 0.
  if (offset > block.size || count > block.size - offset) fatal("Far access out of range.\r\n");
}

// Splits a byte of a block into a segment and an offset below 16.
FarAddress split(FarBlock block, uint32_t offset) {
  // For segment 0x2000 and offset 0x12345 this gives 0x3234 and 5, the same byte at 0x32345.
  return FarAddress{static_cast<uint16_t>(block.segment + (offset >> 4)),
                    static_cast<uint16_t>(offset & 15)};
}

void copy_from(FarAddress from, void* to, uint32_t count) {
  uint32_t source = from.offset;
  // DS is taken from memory before it changes and put back from SS, so no
  // operand is read while it names the far segment.
  asm volatile(
      "movw %[segment], %%ds\n\t"
      "rep movsb\n\t"
      "pushw %%ss\n\t"
      "popw %%ds"
      : "+S"(source), "+D"(to), "+c"(count)
      : [segment] "m"(from.segment)
      : "memory");
}

void copy_to(const void* from, FarAddress to, uint32_t count) {
  uint32_t target = to.offset;
  // movsb reads DS:SI and writes ES:DI, so only ES has to change here and DS keeps naming the near
  // source.
  asm volatile(
      "movw %[segment], %%es\n\t"
      "rep movsb\n\t"
      "pushw %%ss\n\t"
      "popw %%es"
      : "+S"(from), "+D"(target), "+c"(count)
      : [segment] "m"(to.segment)
      : "memory");
}

// Offsets and counts inside one segment fit in a word.
void move(uint16_t segment, uint32_t to, uint32_t from, uint32_t count) {
  move_within(segment, static_cast<uint16_t>(to), static_cast<uint16_t>(from),
              static_cast<uint16_t>(count));
}

void fill(FarAddress to, uint8_t value, uint32_t count) {
  uint32_t target = to.offset;
  asm volatile(
      "movw %[segment], %%es\n\t"
      "rep stosb\n\t"
      "pushw %%ss\n\t"
      "popw %%es"
      : "+D"(target), "+c"(count)
      : "a"(value), [segment] "m"(to.segment)
      : "memory");
}

}  // namespace

Regs call(Regs regs) {
  const uint16_t data = data_segment();
  uint16_t ds = regs.ds != 0 ? regs.ds : data;
  uint16_t es = regs.es != 0 ? regs.es : data;
  uint16_t es_out, ds_out;
  bool carry;
  // ES and DS are loaded from memory last and put back from SS first, so
  // every memory operand is read and written with the data segment in DS;
  // DS as DOS left it goes through the stack.
  asm volatile(
      "movw %[es], %%es\n\t"
      "movw %[ds], %%ds\n\t"
      "int $0x21\n\t"
      "pushw %%ds\n\t"
      "pushw %%ss\n\t"
      "popw %%ds\n\t"
      "popw %[ds_out]\n\t"
      "movw %%es, %[es_out]\n\t"
      "pushw %%ss\n\t"
      "popw %%es"
      : "+a"(regs.ax), "+b"(regs.bx), "+c"(regs.cx), "+d"(regs.dx), "+S"(regs.si), "+D"(regs.di),
        "=@ccc"(carry), [es_out] "=m"(es_out), [ds_out] "=m"(ds_out)
      : [ds] "m"(ds), [es] "m"(es)
      : "memory");
  regs.es = es_out;
  regs.ds = ds_out;
  regs.carry = carry;
  return regs;
}

uint16_t data_segment() {
  uint16_t segment;
  asm("movw %%ss, %0" : "=r"(segment));
  return segment;
}

uint16_t code_segment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

uint16_t psp_segment() {
  return the_psp;
}

void set_psp_segment(uint16_t segment) {
  the_psp = segment;
}

void exit(uint8_t status) {
  restore_critical_error_handler();
  Regs r;
  r.ax = static_cast<uint16_t>(0x4C00 | status);
  call(r);
  // The call above does not come back; the loop keeps the promise of [[noreturn]].
  for (;;) asm volatile("hlt");
}

// Only the offset of the message goes to DOS, so its text must lie in the data segment.
void fatal(std::string_view message) {
  Regs r;
  r.ax = 0x4000;
  r.bx = 2;
  r.cx = static_cast<uint16_t>(message.size());
  r.dx = offset_of(message.data());
  call(r);
  exit(255);
}

void far_get(FarBlock block, uint32_t offset, void* bytes, size_t count) {
  check_range(block, offset, count);
  auto* to = static_cast<uint8_t*>(bytes);
  while (count > 0) {
    const uint32_t piece = count < kFarPiece ? count : kFarPiece;
    copy_from(split(block, offset), to, piece);
    to += piece;
    offset += piece;
    count -= piece;
  }
}

void far_put(FarBlock block, uint32_t offset, const void* bytes, size_t count) {
  check_range(block, offset, count);
  auto* from = static_cast<const uint8_t*>(bytes);
  while (count > 0) {
    const uint32_t piece = count < kFarPiece ? count : kFarPiece;
    copy_to(from, split(block, offset), piece);
    from += piece;
    offset += piece;
    count -= piece;
  }
}

// A count of 0x18000 is done as 0xFFF0 and then 0x8010 bytes, the address being split anew for the
// second piece.
void far_fill(FarBlock block, uint32_t offset, uint8_t value, uint32_t count) {
  check_range(block, offset, count);
  while (count > 0) {
    const uint32_t piece = count < kFarPiece ? count : kFarPiece;
    fill(split(block, offset), value, piece);
    offset += piece;
    count -= piece;
  }
}

void far_move(FarBlock block, uint32_t to, uint32_t from, uint32_t count) {
  check_range(block, to, count);
  check_range(block, from, count);
  if (block.size > kSegmentBytes) fatal("Far move past a segment.\r\n");
  if (to > from && to < from + count) fatal("Far move onto itself.\r\n");
  move(block.segment, to, from, count);
}

FarAddress far_address(FarBlock block, uint32_t offset, uint32_t count) {
  check_range(block, offset, count);
  if (count > kFarPiece) fatal("Far piece too long.\r\n");
  return split(block, offset);
}

// The old vector, which DOS returns in ES:BX, must be read before the new one is set. Install once
// per restore: a second call would save this program's own handler as the old one.
void install_critical_error_handler() {
  Regs get;
  get.ax = 0x3524;
  get = call(get);
  old_critical_segment = get.es;
  old_critical_offset = get.bx;
  Regs set;
  set.ax = 0x2524;
  set.ds = code_segment();
  set.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&dos_critical_error));
  call(set);
  critical_installed = true;
}

void forget_critical_error_handler() {
  critical_installed = false;
}

// Clearing the flag makes a repeated call do nothing, so exit can call this whether or not a
// handler is in place.
void restore_critical_error_handler() {
  if (!critical_installed) return;
  Regs set;
  set.ax = 0x2524;
  set.ds = old_critical_segment;
  set.dx = old_critical_offset;
  call(set);
  critical_installed = false;
}

}  // namespace dos
