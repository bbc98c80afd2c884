#include "binding/binding.h"

#include <cstdlib>
#include <cstring>

namespace binding {
namespace {

// Only the tail of the signature is held here: the first byte is compared
// on its own, so this program never holds the whole signature.
constexpr char kSignatureTail[7] = {'i', 'N', 'w', 'H', 'e', 'E', 'l'};
constexpr uint8_t kSignatureHead = 'P';

}  // namespace

Binding::Binding(Link& link) : link_(link), segment_(link.segment()) {
  regs_.ds = kClientDataSegment;
  regs_.es = kClientDataSegment;
  regs_.ss = kClientDataSegment;
  regs_.cs = kClientCodeSegment;
  regs_.sp = kStackTop;
  regs_.flags = kFlagInterrupt;
}

bool Binding::matches_signature(uint32_t paragraph) const {
  std::span<const uint8_t> memory = link_.conventional_memory();
  uint32_t at = paragraph * kParagraph;
  if (at + 12 > memory.size()) return false;
  if (memory[at] != kSignatureHead) return false;
  return std::memcmp(&memory[at + 1], kSignatureTail, sizeof kSignatureTail) == 0;
}

int16_t Binding::ResidentFind() {
  if (discovery_state_ != -1) return discovery_state_;
  for (uint32_t paragraph = regs_.cs; paragraph >= 1; --paragraph) {
    if (!matches_signature(paragraph)) continue;
    if (service_entry_.segment == 0) {
      const uint8_t* entry = &link_.conventional_memory()[paragraph * kParagraph + 8];
      service_entry_.offset = static_cast<uint16_t>(entry[0] | entry[1] << 8);
      service_entry_.segment = static_cast<uint16_t>(entry[2] | entry[3] << 8);
    }
    discovery_state_ = 1;
    regs_.flags &= ~kFlagDirection;
    return discovery_state_;
  }
  service_entry_.offset = 0;
  discovery_state_ = 0;
  regs_.flags &= ~kFlagDirection;
  return discovery_state_;
}

void Binding::push(uint16_t value) {
  regs_.sp = static_cast<uint16_t>(regs_.sp - 2);
  segment_.set_word(regs_.sp, value);
}

uint16_t Binding::pop() {
  uint16_t value = segment_.word(regs_.sp);
  regs_.sp = static_cast<uint16_t>(regs_.sp + 2);
  return value;
}

uint16_t Binding::ServiceGate(uint8_t number) {
  save_.return_offset = pop();
  save_.si = regs_.si;
  save_.di = regs_.di;
  const uint16_t arguments = regs_.sp;
  push(kGateContinuation);
  regs_.es = regs_.ds;
  push(regs_.flags);
  push(regs_.cs);  // the far call: return segment, then return offset
  push(kGateContinuation);

  Registers entry = regs_;
  entry.bx = number;
  entry.cs = service_entry_.segment;
  entry.ip = service_entry_.offset;
  if (lost_ || !link_.far_call(entry)) {
    // Nobody answers any more: every later call fails the same way, and the
    // program tells its user in its own words.
    lost_ = true;
    entry = regs_;
    entry.ax = kLostAnswer;
    entry.bx = 0;
  }

  // Back at the continuation point: however many of the four words the
  // dispatcher removed, the caller's arguments are where they were.
  regs_.sp = arguments;
  regs_.ax = entry.ax;
  regs_.bx = entry.bx;
  regs_.cx = entry.cx;
  regs_.es = entry.es;
  regs_.si = save_.si;
  regs_.di = save_.di;
  regs_.dx = entry.bx;
  regs_.flags &= ~kFlagDirection;
  return regs_.ax;
}

uint16_t Binding::call(uint8_t number, std::initializer_list<uint16_t> args) {
  for (auto it = std::rbegin(args); it != std::rend(args); ++it) push(*it);
  push(kCallReturn);
  uint16_t ax = ServiceGate(number);
  regs_.sp = static_cast<uint16_t>(regs_.sp + 2 * args.size());
  return ax;
}

uint16_t Binding::reserve(uint16_t size) {
  uint32_t at = next_static_;
  uint32_t end = at + size;
  // Static layout is fixed by the program; running out is a build fault.
  if (end > kStackLimit) std::abort();
  next_static_ = static_cast<uint16_t>((end + 1) & ~1u);
  std::memset(segment_.at(static_cast<uint16_t>(at)), 0, size);
  return static_cast<uint16_t>(at);
}

}  // namespace binding
