// The macro machine on DOS: its terminal over the keyboard hook's queue,
// the BIOS buffer and video memory, and the hook's answer to a program's
// read or peek, which is where every item runs.
#pragma once

#include "halyard/core/macro_store.h"

namespace halyard::dos_resident {

class PlayedRing;

// At load: the store that runs read and the log of runs.
void attach_terminal(const MacroStore& store, PlayedRing& played);
// A MacroRun of the slot by the program now running: it starts once that
// program has ended.
void request_run(int slot);
// Before the store changes: the run ends and %a to %z are emptied.
void store_changing();

}  // namespace halyard::dos_resident
