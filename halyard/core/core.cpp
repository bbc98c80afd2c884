#include "halyard/core/core.h"

#include <array>

#include "halyard/core/service_call.h"

namespace halyard {

using detail::Call;
using detail::CoreState;

namespace {

struct Routine {
  detail::Handler handler = nullptr;
  uint8_t argument_count = 0;
};

constexpr std::array<Routine, protocol::kServiceLimit> routine_table() {
  std::array<Routine, protocol::kServiceLimit> table{};
#define HALYARD_SERVICE_ROUTINE(number, name, set, kinds) \
  table[number] = {&detail::name, static_cast<uint8_t>(sizeof kinds - 1)};
  HALYARD_NAMED_SERVICES(HALYARD_SERVICE_ROUTINE)
#undef HALYARD_SERVICE_ROUTINE
  return table;
}

constexpr auto kRoutines = routine_table();

Routine routine_for(uint16_t number) {
  return number < kRoutines.size() ? kRoutines[number] : Routine{};
}

// The services that wait for the store's holder: all that use the store
// but the holder's own ClientLeave.
bool waits_for_holder(uint16_t number) {
  return uses_store(number) && number != protocol::kClientLeave;
}

// The argument words at SS:SP + 8; false when the frame lies outside the
// client's segment.
bool read_frame(Call& call, const binding::Registers& regs, size_t count,
                const uint8_t* arguments) {
  const uint16_t own = call.segment.paragraph();
  if (regs.ss != own || regs.ds != own) return false;
  const uint32_t base = uint32_t{regs.sp} + protocol::kFirstArgumentOffset;
  if (!ClientSegment::fits(base, static_cast<uint32_t>(2 * count))) return false;
  // Where the segment is addressable the words are decoded where they lie,
  // each byte read once.
  uint8_t copy[2 * protocol::kMaxArgumentWords];
  const uint8_t* words = call.segment.bytes();
  if (arguments != nullptr) {
    words = arguments;
  } else if (words != nullptr) {
    words += base;
  } else {
    call.segment.read(static_cast<uint16_t>(base), {copy, 2 * count});
    words = copy;
  }
  // A fixed bound: a few plain loads, where a loop up to count is vectorised.
  for (size_t i = 0; i < protocol::kMaxArgumentWords; ++i)
    if (i < count) call.arg[i] = static_cast<uint16_t>(words[2 * i] | words[2 * i + 1] << 8);
  return true;
}

// What keep_books answers when no --fail rule is due. A plain word rather
// than an optional: its parts, stored one by one and read back whole, would
// stall every call.
constexpr uint32_t kNoFailure = 0x10000;

// The status of the --fail rule that is due for this call, or kNoFailure.
uint32_t due_failure(CoreState& core, uint16_t number) {
  uint32_t due = kNoFailure;
  for (FailRule& rule : core.fails) {
    if (rule.service != number) continue;
    if (rule.calls < UINT32_MAX) ++rule.calls;
    if (rule.calls == rule.nth) due = rule.status;
  }
  return due;
}

// The trace and the --fail counts, which every call shares; a released
// client's calls count for no rule. Without either there is nothing to
// keep and no lock is taken.
uint32_t keep_books(CoreState& core, const Client& client, uint16_t number,
                    std::span<const uint16_t> args) {
  if (!core.trace && core.fails.empty()) return kNoFailure;
  if (core.books != nullptr) core.books->lock();
  if (core.trace) core.log.record_call(number, args);
  const uint32_t due = client.released ? kNoFailure : due_failure(core, number);
  if (core.books != nullptr) core.books->unlock();
  return due;
}

// A call that a --fail rule answers: nothing happens, except that a close
// still closes and a read still reports its count, 0.
uint16_t fail_call(Call& call, uint16_t number, bool frame_ok, uint16_t status) {
  if (frame_ok && number == protocol::kFileClose && detail::block_fits(call.arg[0]))
    detail::close_file(call, call.arg[0]);
  if (frame_ok && number == protocol::kFileRead && detail::near_fits(call.arg[4], 2))
    call.segment.set_word(call.arg[4], 0);
  return status;
}

bool must_wait(const CoreState& core, const Client& client, uint16_t number) {
  return !client.released && waits_for_holder(number) && core.holder != 0 &&
         core.holder != client.number;
}

}  // namespace

ResidentCore::ResidentCore(const CoreParts& parts)
    : state_{parts.store, parts.saved, parts.files, parts.log, parts.fails,
             parts.trace, parts.books, parts.runs,  parts.room} {}

Client ResidentCore::open_client() {
  // Numbers are never reused, so a handle block of a departed client
  // names nothing; 0 stays free for "nobody".
  if (++state_.next_client == 0) ++state_.next_client;
  return Client{state_.next_client, false};
}

Outcome ResidentCore::dispatch(Client& client, binding::Registers& regs, ClientSegment& segment,
                               const uint8_t* arguments) {
  const uint16_t number = regs.bx;
  const Routine routine = routine_for(number);
  Call call{state_, client, segment};
  const bool frame_ok = read_frame(call, regs, routine.argument_count, arguments);
  if (must_wait(state_, client, number)) return Outcome::kWait;
  const uint32_t failure =
      keep_books(state_, client, number, {call.arg.data(), frame_ok ? routine.argument_count : 0u});
  regs.bx = 0;
  if (client.released) {
    regs.ax = protocol::kNoSuchService;
  } else if (failure != kNoFailure) {
    regs.ax = fail_call(call, number, frame_ok, static_cast<uint16_t>(failure));
  } else if (routine.handler == nullptr) {
    regs.ax = protocol::kNoSuchService;
  } else {
    regs.ax = frame_ok ? routine.handler(call) : uint16_t{protocol::kBadPointer};
  }
  return Outcome::kAnswered;
}

void ResidentCore::release(Client& client) {
  if (client.released) return;
  client.released = true;
  state_.files.release(client.number);
  if (state_.runs != nullptr) state_.runs->client_ended(client.number);
  if (state_.holder != client.number) return;
  state_.holder = 0;
  if (state_.copied) {
    if (state_.runs != nullptr) state_.runs->store_changing();
    state_.saved->copy_to(state_.store);
  }
  detail::give_back_copy(state_);
}

void detail::give_back_copy(CoreState& core) {
  if (core.copied && core.room != nullptr) core.room->give_back();
  core.copied = false;
}

}  // namespace halyard
