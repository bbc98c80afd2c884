// The fast path of a service call: a control page in the shared memory
// behind the data segment. Both sides spin briefly, then sleep on a futex,
// so a call costs about a cache-line round trip while the resident stays
// idle when nobody calls.
#pragma once

#include <atomic>
#include <chrono>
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
bool doorbell_wait(ControlPage& page, KeepGoing&& keep_going, std::chrono::nanoseconds spin);
// Resident: the answer is in page.regs.
bool doorbell_reply(ControlPage& page);
// Resident: this client is closed; wakes it if it waits.
void doorbell_hangup(ControlPage& page);

// The primitives the templates use.
void futex_wait(std::atomic<uint32_t>& word, uint32_t expected, int timeout_ms);
void futex_wake(std::atomic<uint32_t>& word);
void cpu_relax();
void yield_processor();
constexpr int kSleepSliceMs = 100;
// How long each side spins before it sleeps. The client's next call comes
// within microseconds, so a spinning resident is never woken by the client,
// which keeps the scheduler from putting both on one processor.
constexpr std::chrono::nanoseconds kClientSpin = std::chrono::microseconds(200);
constexpr std::chrono::nanoseconds kResidentSpin = std::chrono::microseconds(500);

// Spinning for a while. Now and then it yields, so that two spinners that
// share one processor still take turns.
class Spin {
 public:
  explicit Spin(std::chrono::nanoseconds budget) : budget_(budget) {}
  bool again() {
    cpu_relax();
    if ((++turns_ & 63) != 0) return true;
    // The clock is read only once an answer is slow in coming.
    auto now = std::chrono::steady_clock::now();
    if (turns_ == 64) deadline_ = now + budget_;
    yield_processor();
    return now < deadline_;
  }

 private:
  std::chrono::nanoseconds budget_;
  std::chrono::steady_clock::time_point deadline_;
  uint32_t turns_ = 0;
};

template <typename Alive>
bool doorbell_call(ControlPage& page, Registers& regs, Alive&& peer_alive) {
  uint32_t state = page.state.load(std::memory_order_acquire);
  if (state == kDoorHangup || state == kDoorRequest) return false;
  page.regs = regs;
  if (!page.state.compare_exchange_strong(state, kDoorRequest, std::memory_order_seq_cst))
    return false;
  if (page.server_sleeping.load(std::memory_order_seq_cst) != 0) futex_wake(page.state);
  Spin spin(kClientSpin);
  bool asleep = false;
  while (page.state.load(std::memory_order_acquire) == kDoorRequest) {
    if (!asleep && spin.again()) continue;
    asleep = true;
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
bool doorbell_wait(ControlPage& page, KeepGoing&& keep_going, std::chrono::nanoseconds budget) {
  Spin spin(budget);
  bool asleep = false;
  for (;;) {
    uint32_t state = page.state.load(std::memory_order_acquire);
    if (state == kDoorRequest) return true;
    if (state == kDoorHangup) return false;
    if (!asleep && spin.again()) continue;
    asleep = true;
    page.server_sleeping.store(1, std::memory_order_seq_cst);
    if (page.state.load(std::memory_order_seq_cst) == state)
      futex_wait(page.state, state, kSleepSliceMs);
    page.server_sleeping.store(0, std::memory_order_relaxed);
    if (page.state.load(std::memory_order_acquire) != kDoorRequest && !keep_going()) return false;
  }
}

}  // namespace binding
