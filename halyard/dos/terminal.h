// The macro machine on DOS: its terminal over the keyboard hook's queue,
// the BIOS buffer and video memory, and the hook's answer to a program's
// read or peek, which is where every item runs.
#pragma once

#include "halyard/core/core.h"
#include "halyard/core/macro_store.h"
#include "halyard/machine/terminal.h"

namespace halyard::dos_resident {

// At load: the machine over the store, recording the runs it starts in
// log; what the core tells it of MacroRun and of the store goes to the
// answer. A MacroRun starts once the program that asked has ended.
RunRequests& attach_terminal(const MacroStore& store, machine::RunLog& log);
// Ends the run, putting back what a box covers: before the resident goes.
void end_run();

}  // namespace halyard::dos_resident
