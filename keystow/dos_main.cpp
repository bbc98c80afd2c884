// KEYSTOW.EXE: the same program on DOS, called by the DOS runtime.
#include "binding/binding.h"
#include "binding/dos/dos_link.h"
#include "host/dos/help.h"
#include "host/dos/runtime.h"
#include "keystow/keystow.h"

namespace {

// What KEYSTOW /? prints.
constexpr char kHelp[] =
    "Usage: KEYSTOW [macrofilename]\n"
    "Loads the macros of macrofilename.KSM (MAIN.KSM without a name) into\n"
    "the macro store of HALYARD, which must be loaded first.\n"
    "Exit status: 0 done, 1 HALYARD is not loaded, 2 usage, 3 macro file\n"
    "not found.\n";

keystow::Statics statics;

}  // namespace

int dos_main(host::Args args) {
  if (host::dos::help_asked(args)) return host::dos::show_help(host::system_host(), kHelp);
  binding::DosLink link(statics);
  binding::Binding b(link);
  return keystow::run(b, host::system_host(), args);
}
