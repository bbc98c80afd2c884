/*
 * Puts a waiter to sleep on a shared state word and wakes it again. The waiter passes the state it
 * last saw, so a change made before it sleeps ends the wait at once; it must recheck the state
 * after every return. The resident's side changes page.state first and wakes second.
 */
#include "binding/doorbell.h"

#include <sched.h>
#include <time.h>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace binding {

void futex_wait(std::atomic<uint32_t>& word, uint32_t expected, int timeout_ms) {
#if defined(__linux__)
  // Splits milliseconds into seconds and nanoseconds: 1500 becomes 1 and 500000000.
  struct timespec timeout {
    timeout_ms / 1000, (timeout_ms % 1000) * 1000000L
  };
  // The word lives in memory shared between processes: no private futex.
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected, &timeout, nullptr,
            0);
#else
  (void)timeout_ms;
  if (word.load() == expected) {
    struct timespec pause {
      0, 200000
    };
    nanosleep(&pause, nullptr);
  }
#endif
}

void futex_wake(std::atomic<uint32_t>& word) {
#if defined(__linux__)
  ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
#else
  (void)word;
#endif
}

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

bool doorbell_reply(ControlPage& page) {
  uint32_t expected = kDoorRequest;
  if (!page.state.compare_exchange_strong(expected, kDoorReply, std::memory_order_seq_cst))
    return false;
  // The client sets its flag before it rechecks the state, so either it sees the reply or this
  // load sees the flag, and no wake-up is lost.
  if (page.client_sleeping.load(std::memory_order_seq_cst) != 0) futex_wake(page.state);
  return true;
}

void doorbell_hangup(ControlPage& page) {
  page.state.store(kDoorHangup, std::memory_order_seq_cst);
  futex_wake(page.state);
}

}  // namespace binding
