// Keys typed by MacroRun: a ring of key words that the timer hook moves
// into the BIOS keyboard buffer as room appears there. Shared with the
// assembly of the hook, which sees only the size below.
#pragma once

#define HALYARD_TYPING_SLOTS 1024
#define HALYARD_TYPING_MASK (HALYARD_TYPING_SLOTS - 1)

#ifndef __ASSEMBLER__
#include <cstddef>
#include <cstdint>
#include <span>

#include "halyard/dos/keyboard.h"
#include "halyard/macro_store.h"

namespace halyard::dos_resident {

inline constexpr uint16_t kTypingSlots = HALYARD_TYPING_SLOTS;
static_assert((kTypingSlots & (kTypingSlots - 1)) == 0);

// Queues the slot's keystrokes (characters and extended keys) behind
// those still waiting; statements are skipped with their arguments, and so
// are the other tokens, which the stand-in does not run. What the ring
// cannot take is dropped. Runs beside the timer hook.
void type_body(const MacroStore& store, int slot, TypedQueue& queue);

}  // namespace halyard::dos_resident
#endif
