#include "binding/posix/link/doorbell.h"

#include <sched.h>

#include <cstring>

namespace host::posix {

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void yield_processor() {
  sched_yield();
}

void copy_frame(ControlPage& page, const uint8_t* segment, const Registers& regs) {
  const uint32_t base = uint32_t{regs.sp} + protocol::kFirstArgumentOffset;
  if (base + sizeof page.arguments > binding::kSegmentSize) {
    page.frame_tag = 0;
    return;
  }
  std::memcpy(page.arguments, segment + base, sizeof page.arguments);
  page.frame_tag = kFrameCopied | regs.sp;
}

const uint8_t* copied_frame(ControlPage& page, const Registers& regs,
                            uint8_t (&into)[2 * protocol::kMaxArgumentWords]) {
  if (page.frame_tag != (kFrameCopied | regs.sp)) return nullptr;
  std::memcpy(into, page.arguments, sizeof into);
  return into;
}

bool doorbell_reply(Os& os, ControlPage& page) {
  uint32_t expected = kDoorRequest;
  if (!page.state.compare_exchange_strong(expected, kDoorReply, std::memory_order_seq_cst))
    return false;
  if (page.client_sleeping.load(std::memory_order_seq_cst) != 0) (void)os.futex_wake(page.state);
  return true;
}

void doorbell_hangup(Os& os, ControlPage& page) {
  page.state.store(kDoorHangup, std::memory_order_seq_cst);
  (void)os.futex_wake(page.state);
}

}  // namespace host::posix
