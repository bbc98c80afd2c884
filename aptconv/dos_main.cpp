// APTCONV.EXE: the same program on DOS, called by the DOS runtime.
#include "aptconv/aptconv.h"
#include "host/dos/help.h"
#include "host/dos/runtime.h"

namespace {

// What APTCONV /? prints.
constexpr char kHelp[] =
    "Usage: APTCONV [file]\n"
    "Converts the weekly data file (a file called WEEKLY.DAT) into WEEKLY.APT\n"
    "in the current directory, leaving out the records marked as dropped.\n"
    "Without exactly one argument the name is asked for.\n"
    "Exit status: 0 converted, or the answer was empty; 1 any error.\n";

}  // namespace

int dos_main(host::Args args) {
  if (host::dos::help_asked(args)) return host::dos::show_help(host::system_host(), kHelp);
  return aptconv::run(host::system_host(), args);
}
