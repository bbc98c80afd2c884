// The service gate where the client's stack is a part of its segment: the
// frame is laid out there word by word and the link makes the far call.
#include <cstddef>

#include "binding/binding.h"

namespace binding {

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

}  // namespace binding
