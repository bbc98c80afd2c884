// The service gate where the client's stack is a part of its segment: the
// frame is laid out there word by word and the link makes the far call.
// The segment's base, the stack pointer and the words pushed are held in
// locals while the stack is written: a store of a byte could otherwise be
// any of them, and each would be read again after every byte.
#include <cstddef>

#include "binding/binding.h"

namespace binding {

namespace {

void push(Segment& stack, uint16_t& sp, uint16_t value) {
  sp = static_cast<uint16_t>(sp - 2);
  stack.set_word(sp, value);
}

}  // namespace

uint16_t Binding::ServiceGate(uint8_t number) {
  // Read whole before anything is stored into it: a copy that follows
  // stores of its parts waits for them to land.
  Registers entry = regs_;
  Segment stack = segment_;
  save_.return_offset = stack.word(entry.sp);
  save_.si = entry.si;
  save_.di = entry.di;
  const auto arguments = static_cast<uint16_t>(entry.sp + 2);
  uint16_t sp = arguments;
  push(stack, sp, kGateContinuation);
  push(stack, sp, entry.flags);
  push(stack, sp, entry.cs);  // the far call: return segment, then return offset
  push(stack, sp, kGateContinuation);
  regs_.sp = entry.sp = sp;
  regs_.es = entry.es = entry.ds;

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
  Segment stack = segment_;
  uint16_t sp = regs_.sp;
  for (size_t i = words.size(); i-- > 0;) push(stack, sp, words[i]);
  push(stack, sp, kCallReturn);
  regs_.sp = sp;
  const uint16_t ax = ServiceGate(number);
  regs_.sp = static_cast<uint16_t>(regs_.sp + 2 * words.size());
  return ax;
}

}  // namespace binding
