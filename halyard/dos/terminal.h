// The macro machine's terminal on DOS: runs asked for by MacroRun start
// from the keyboard hook once the asking program has ended.
#pragma once

#include "halyard/macro_store.h"

namespace halyard::dos_resident {

// At load: the store that runs read.
void attach_terminal(const MacroStore& store);
// A MacroRun of the slot by the program now running.
void request_run(int slot);

}  // namespace halyard::dos_resident
