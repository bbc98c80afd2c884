// ISOLDER.EXE: the same program on DOS, called by the DOS runtime.
#include "host/dos/help.h"
#include "host/dos/runtime.h"
#include "isolder/isolder.h"

namespace {

// What ISOLDER /? prints.
constexpr char kHelp[] =
    "Usage: ISOLDER file reference\n"
    "Tells a batch file whether file was last written before reference; it\n"
    "prints nothing.\n"
    "Exit status: 1 file is older than reference; 0 in every other case (as\n"
    "new or newer, a file missing, a wildcard in a name, fewer than two names).\n"
    "In a batch file: IF ERRORLEVEL 1 means older.\n";

}  // namespace

int dos_main(host::Args args) {
  if (host::dos::help_asked(args)) return host::dos::show_help(host::system_host(), kHelp);
  return isolder::run(host::system_host(), args);
}
