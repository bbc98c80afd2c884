// The fast path of a service call: a control page in the shared memory
// behind the data segment. Both sides spin briefly, then sleep on a futex,
// so a call costs about a cache-line round trip while the resident stays
// idle when nobody calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "binding/registers.h"

namespace binding {

enum DoorbellState : uint32_t {
  kDoorIdle = 0,
  kDoorRequest = 1,  // regs hold a call
  kDoorReply = 2,    // regs hold the answer
  kDoorHangup = 3,   // the resident has closed this client
};

struct ControlPage {
  std::atomic<uint32_t> state;
  std::atomic<uint32_t> server_sleeping;
  std::atomic<uint32_t> client_sleeping;
  uint32_t reserved;
  Registers regs;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// The shared memory of a client: the segment, then the control page.
constexpr size_t kControlOffset = kSegmentSize;
constexpr size_t kSharedSize = kSegmentSize + 4096;

inline ControlPage* control_page(uint8_t* shared) {
  return reinterpret_cast<ControlPage*>(shared + kControlOffset);
}

// Client: posts regs and waits for the answer. peer_alive is asked while
// sleeping; false from it (or a hangup) ends the wait with false.
template <typename Alive>
bool doorbell_call(ControlPage& page, Registers& regs, Alive&& peer_alive);

// Resident: waits for a request. False on hangup, or when keep_going
// answers false while sleeping.
template <typename KeepGoing>
bool doorbell_wait(ControlPage& page, KeepGoing&& keep_going);
// Resident: the answer is in page.regs.
bool doorbell_reply(ControlPage& page);
// Resident: this client is closed; wakes it if it waits.
void doorbell_hangup(ControlPage& page);

// The primitives the templates use.
void futex_wait(std::atomic<uint32_t>& word, uint32_t expected, int timeout_ms);
void futex_wake(std::atomic<uint32_t>& word);
void cpu_relax();
constexpr int kSpinIterations = 4000;  // some tens of microseconds of pause
constexpr int kSleepSliceMs = 100;

template <typename Alive>
bool doorbell_call(ControlPage& page, Registers& regs, Alive&& peer_alive) {
  uint32_t state = page.state.load(std::memory_order_acquire);
  if (state == kDoorHangup || state == kDoorRequest) return false;
  page.regs = regs;
  if (!page.state.compare_exchange_strong(state, kDoorRequest, std::memory_order_seq_cst))
    return false;
  if (page.server_sleeping.load(std::memory_order_seq_cst) != 0) futex_wake(page.state);
  for (int i = 0; page.state.load(std::memory_order_acquire) == kDoorRequest; ++i) {
    if (i < kSpinIterations) {
      cpu_relax();
      continue;
    }
    page.client_sleeping.store(1, std::memory_order_seq_cst);
    if (page.state.load(std::memory_order_seq_cst) == kDoorRequest)
      futex_wait(page.state, kDoorRequest, kSleepSliceMs);
    page.client_sleeping.store(0, std::memory_order_relaxed);
    if (page.state.load(std::memory_order_acquire) == kDoorRequest && !peer_alive()) return false;
  }
  if (page.state.load(std::memory_order_acquire) != kDoorReply) return false;
  regs = page.regs;
  return true;
}

template <typename KeepGoing>
bool doorbell_wait(ControlPage& page, KeepGoing&& keep_going) {
  for (int i = 0;; ++i) {
    uint32_t state = page.state.load(std::memory_order_acquire);
    if (state == kDoorRequest) return true;
    if (state == kDoorHangup) return false;
    if (i < kSpinIterations) {
      cpu_relax();
      continue;
    }
    page.server_sleeping.store(1, std::memory_order_seq_cst);
    if (page.state.load(std::memory_order_seq_cst) == state)
      futex_wait(page.state, state, kSleepSliceMs);
    page.server_sleeping.store(0, std::memory_order_relaxed);
    if (page.state.load(std::memory_order_acquire) != kDoorRequest && !keep_going()) return false;
    i = kSpinIterations;  // once asleep, stay on the slow path until woken
  }
}

}  // namespace binding
