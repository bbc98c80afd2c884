#include "binding/binding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "protocol/layout.h"

namespace binding {

Binding::Binding(Link& link) : link_(link), segment_(link.segment()) {
  regs_.ds = kClientDataSegment;
  regs_.es = kClientDataSegment;
  regs_.ss = kClientDataSegment;
  regs_.cs = kClientCodeSegment;
  regs_.sp = kStackTop;
  regs_.flags = kFlagInterrupt;
}

// The first byte is compared on its own and only the tail is held as a
// constant, so this program never holds the whole signature. On a match,
// rest holds the tail and the service entry behind it.
bool Binding::matches_signature(uint32_t paragraph, SignatureRest& rest) const {
  const uint32_t at = paragraph * kParagraph;
  uint8_t head = 0;
  if (!link_.read_conventional(at, {&head, 1}) || head != protocol::kSignatureHead) return false;
  return link_.read_conventional(at + 1, rest) &&
         std::equal(std::begin(protocol::kSignatureTail), std::end(protocol::kSignatureTail),
                    rest.begin());
}

int16_t Binding::ResidentFind() {
  if (discovery_state_ != -1) return discovery_state_;
  SignatureRest rest{};
  for (uint32_t paragraph = regs_.cs; paragraph >= 1; --paragraph) {
    if (!matches_signature(paragraph, rest)) continue;
    if (service_entry_.segment == 0) {
      const uint8_t* entry = &rest[protocol::kSignatureEntryOffset - 1];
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

uint16_t Binding::call(uint8_t number, std::span<const uint16_t> words) {
  for (size_t i = words.size(); i-- > 0;) push(words[i]);
  push(kCallReturn);
  uint16_t ax = ServiceGate(number);
  regs_.sp = static_cast<uint16_t>(regs_.sp + 2 * words.size());
  return ax;
}

uint16_t Binding::reserve(uint16_t size) {
  uint32_t at = next_static_;
  uint32_t end = at + size;
  // Static layout is fixed by the program; running out is a build fault.
  if (end > kStackLimit) __builtin_trap();
  next_static_ = static_cast<uint16_t>((end + 1) & ~1u);
  std::memset(segment_.at(static_cast<uint16_t>(at)), 0, size);
  return static_cast<uint16_t>(at);
}

}  // namespace binding
