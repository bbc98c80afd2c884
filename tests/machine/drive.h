// Drives the machine as a terminal would: steps it, lets the program read
// what it typed, moves the clock when it pauses, and hands it the user's
// keys once it waits for them.
#pragma once

#include <cstdint>

#include "fake_terminal.h"
#include "halyard/machine/machine.h"

namespace machine::testing {

// How settle() left the machine.
enum class Settled : uint8_t { kForUser, kIdle, kBusy };

class Driver {
 public:
  // Steps a settle() takes before it calls the machine busy: a loop that
  // goes on without the user.
  static constexpr int kBusySteps = 2000;

  Driver(Machine& machine, FakeTerminal& terminal) : machine_(machine), terminal_(terminal) {}

  Settled settle() {
    for (int n = 0; n < kBusySteps; ++n) {
      switch (machine_.step()) {
        case Wait::kMore:
          break;
        case Wait::kTypedRead:
          terminal_.program_reads();
          break;
        case Wait::kTicks:
          ++terminal_.clock;
          break;
        case Wait::kUserKey:
          return Settled::kForUser;
        case Wait::kIdle:
        case Wait::kClient:
          terminal_.program_reads();
          return Settled::kIdle;
      }
    }
    return Settled::kBusy;
  }

  // A key the user presses; one the machine passes reaches the program
  // after the keys typed before it.
  void press(uint16_t key) {
    if (machine_.user_key(key) == KeyUse::kSwallow) return;
    terminal_.program_reads();
    terminal_.receive(key);
  }

 private:
  Machine& machine_;
  FakeTerminal& terminal_;
};

}  // namespace machine::testing
