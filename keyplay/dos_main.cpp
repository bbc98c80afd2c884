// KEYPLAY.EXE: the same program on DOS, called by the DOS runtime.
#include "binding/binding.h"
#include "binding/dos/dos_link.h"
#include "host/dos/help.h"
#include "host/dos/runtime.h"
#include "keyplay/keyplay.h"

namespace {

// What KEYPLAY /? prints.
constexpr char kHelp[] =
    "Usage: KEYPLAY \"description\"\n"
    "Runs the stored macro with that description (A to Z as a to z): HALYARD\n"
    "types its keys once KEYPLAY has ended. HALYARD must be loaded first.\n"
    "Exit status: 0 a macro was run, 1 HALYARD is not loaded, 2 not exactly\n"
    "one argument, 3 no macro has that description.\n";

// Static storage, so the buffers start zeroed and outlive the link and the binding made in
// dos_main.
keyplay::Statics statics;

}  // namespace

int dos_main(host::Args args) {
  // Answered before the link and the binding exist, so the help text does not depend on HALYARD
  // being loaded.
  if (host::dos::help_asked(args)) return host::dos::show_help(host::system_host(), kHelp);
  binding::DosLink link(statics);
  binding::Binding b(link);
  return keyplay::run(b, host::system_host(), args);
}
