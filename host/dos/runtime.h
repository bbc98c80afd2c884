// What a DOS program supplies to the runtime: its main, called with the
// words of the command tail once the program is set up. The status it
// returns is the program's exit status.
#pragma once

#include "host/host.h"

int dos_main(host::Args args);
