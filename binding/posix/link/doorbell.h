// The fast path of a service call: a control page in the shared memory
// behind the data segment. Both sides spin briefly, then sleep on a futex,
// so a call costs about a cache-line round trip. A resident left idle for
// longer stops watching the futex and sleeps on the client's socket
// instead, which the client then rings: an idle session costs nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "binding/registers.h"
#include "host/posix/os.h"
#include "protocol/services.h"

namespace host::posix {

using binding::Registers;

enum DoorbellState : uint32_t {
  kDoorIdle = 0,
  kDoorRequest = 1,  // regs hold a call
  kDoorReply = 2,    // regs hold the answer
  kDoorHangup = 3,   // the resident has closed this client
};

// How the resident waits for the next request.
enum SleeperState : uint32_t {
  kAwake = 0,
  kOnFutex = 1,   // wake it through the futex
  kOnSocket = 2,  // ring it through its socket
};

// What one call touches lies on one cache line: the state, the registers
// and a copy of the argument words, which the resident would otherwise
// fetch from another line, the client's stack.
struct alignas(64) ControlPage {
  std::atomic<uint32_t> state;
  std::atomic<uint32_t> server_sleeping;
  std::atomic<uint32_t> client_sleeping;
  uint32_t frame_tag;  // kFrameCopied | regs.sp when arguments holds the frame's words
  Registers regs;
  uint8_t arguments[2 * protocol::kMaxArgumentWords];  // the words at SS:SP + 8, as they lie
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(offsetof(ControlPage, arguments) + sizeof(ControlPage::arguments) <= 64);
constexpr uint32_t kFrameCopied = 0x10000;

// Client: copies the argument words of the frame at regs.sp in segment
// beside the registers (or marks the copy absent where they do not fit).
void copy_frame(ControlPage& page, const uint8_t* segment, const Registers& regs);
// Resident: the copied argument words, or null when there is no copy of
// this frame. regs is the resident's own copy of page.regs.
const uint8_t* copied_frame(ControlPage& page, const Registers& regs,
                            uint8_t (&into)[2 * protocol::kMaxArgumentWords]);

// The shared memory of a client: the segment, then the control page.
constexpr size_t kControlOffset = binding::kSegmentSize;
constexpr size_t kSharedSize = binding::kSegmentSize + 4096;

inline ControlPage* control_page(uint8_t* shared) {
  return reinterpret_cast<ControlPage*>(shared + kControlOffset);
}

// Client: posts regs and waits for the answer. ring() wakes a resident
// that sleeps on the socket; peer_alive() is asked while waiting, and false
// from it (or a hangup) ends the wait with false.
template <typename Alive, typename Ring>
bool doorbell_call(Os& os, ControlPage& page, Registers& regs, Alive&& peer_alive, Ring&& ring);

// Resident: waits for a request. After its spin it sleeps on the futex for
// one slice, asking keep_going() when the slice ends; then it calls
// sleep_deeply(), which blocks until the client rings or must be left
// (false). False on hangup, or when either callable answers false.
template <typename KeepGoing, typename SleepDeeply>
bool doorbell_wait(Os& os, ControlPage& page, KeepGoing&& keep_going, SleepDeeply&& sleep_deeply,
                   std::chrono::nanoseconds spin);
// Resident: the answer is in page.regs.
bool doorbell_reply(Os& os, ControlPage& page);
// Resident: this client is closed; wakes it if it waits.
void doorbell_hangup(Os& os, ControlPage& page);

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

template <typename Alive, typename Ring>
bool doorbell_call(Os& os, ControlPage& page, Registers& regs, Alive&& peer_alive, Ring&& ring) {
  uint32_t state = page.state.load(std::memory_order_acquire);
  if (state == kDoorHangup || state == kDoorRequest) return false;
  page.regs = regs;
  if (!page.state.compare_exchange_strong(state, kDoorRequest, std::memory_order_seq_cst))
    return false;
  uint32_t sleeper = page.server_sleeping.load(std::memory_order_seq_cst);
  if (sleeper == kOnFutex) (void)os.futex_wake(page.state);
  if (sleeper == kOnSocket) ring();
  Spin spin(kClientSpin);
  bool asleep = false;
  while (page.state.load(std::memory_order_acquire) == kDoorRequest) {
    if (!asleep && spin.again()) continue;
    asleep = true;
    page.client_sleeping.store(1, std::memory_order_seq_cst);
    if (page.state.load(std::memory_order_seq_cst) == kDoorRequest)
      (void)os.futex_wait(page.state, kDoorRequest, kSleepSliceMs);
    page.client_sleeping.store(0, std::memory_order_relaxed);
    if (page.state.load(std::memory_order_acquire) == kDoorRequest && !peer_alive()) return false;
  }
  if (page.state.load(std::memory_order_acquire) != kDoorReply) return false;
  regs = page.regs;
  return true;
}

template <typename KeepGoing, typename SleepDeeply>
bool doorbell_wait(Os& os, ControlPage& page, KeepGoing&& keep_going, SleepDeeply&& sleep_deeply,
                   std::chrono::nanoseconds budget) {
  Spin spin(budget);
  bool spinning = true;
  bool napped = false;
  for (;;) {
    uint32_t state = page.state.load(std::memory_order_acquire);
    if (state == kDoorRequest) return true;
    if (state == kDoorHangup) return false;
    if (spinning && spin.again()) continue;
    spinning = false;
    uint32_t how = napped ? kOnSocket : kOnFutex;
    page.server_sleeping.store(how, std::memory_order_seq_cst);
    bool go = true;
    if (page.state.load(std::memory_order_seq_cst) == state) {
      if (how == kOnFutex)
        (void)os.futex_wait(page.state, state, kSleepSliceMs);
      else
        go = sleep_deeply();
    }
    page.server_sleeping.store(kAwake, std::memory_order_relaxed);
    napped = true;
    if (page.state.load(std::memory_order_acquire) == kDoorRequest) continue;
    if (!go || (how == kOnFutex && !keep_going())) return false;
  }
}

}  // namespace host::posix
