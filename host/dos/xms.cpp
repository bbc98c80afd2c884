#include "host/dos/xms.h"

#include "host/dos/dos.h"

namespace dos::xms {
namespace {

constexpr uint8_t kQueryFree = 0x08;
constexpr uint8_t kAllocate = 0x09;
constexpr uint8_t kRelease = 0x0A;
constexpr uint8_t kMove = 0x0B;
constexpr uint8_t kInstalled = 0x80;

// The driver's far entry (offset, then segment); found once, 0 where none.
uint32_t entry = 0;
bool looked = false;

struct Answer {
  uint16_t ax;
  uint16_t dx;
};

// AX = 1 is success (BL holds the error otherwise, which no caller needs).
// DS:SI is the move's request.
Answer call(uint8_t function, uint16_t dx, const void* request = nullptr) {
  uint16_t ax = static_cast<uint16_t>(function << 8);
  uint16_t bx = 0;
  uint16_t si = dos::offset_of(request);
  asm volatile("lcallw *%[entry]"
               : "+a"(ax), "+b"(bx), "+d"(dx), "+S"(si)
               : [entry] "m"(entry)
               : "cx", "di", "memory", "cc");
  return {ax, dx};
}

// int 2Fh's multiplex call: AX 4300h asks whether a driver is loaded,
// AX 4310h where its entry is (ES:BX).
bool find_entry() {
  uint16_t ax = 0x4300;
  asm volatile("int $0x2f" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "memory", "cc");
  if (static_cast<uint8_t>(ax) != kInstalled) return false;
  uint16_t bx = 0, es = 0;
  ax = 0x4310;
  asm volatile(
      "int $0x2f\n\t"
      "movw %%es, %[es]\n\t"
      "pushw %%ss\n\t"
      "popw %%es"
      : "+a"(ax), "=b"(bx), [es] "=r"(es)
      :
      : "cx", "dx", "si", "di", "memory", "cc");
  entry = uint32_t{es} << 16 | bx;
  return entry != 0;
}

}  // namespace

bool present() {
  if (!looked) {
    looked = true;
    if (!find_entry()) entry = 0;
  }
  return entry != 0;
}

uint16_t allocate(uint16_t kilobytes) {
  if (!present()) return 0;
  const Answer a = call(kAllocate, kilobytes);
  return a.ax == 1 ? a.dx : 0;
}

uint16_t free_kilobytes() {
  if (!present()) return 0;
  // AX is the largest block and DX the sum; AX 0 with BL A0h when none is free.
  const Answer a = call(kQueryFree, 0);
  return a.ax == 0 ? 0 : a.dx;
}

void release(uint16_t handle) {
  // A handle the driver does not know is already free.
  if (handle != 0 && present()) (void)call(kRelease, handle);
}

bool move(const Move& request) {
  return request.length == 0 || (present() && call(kMove, 0, &request).ax == 1);
}

}  // namespace dos::xms
