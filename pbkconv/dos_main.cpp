// PBKCONV.EXE: the same program on DOS, called by the DOS runtime.
#include "binding/binding.h"
#include "binding/dos/dos_link.h"
#include "host/dos/help.h"
#include "host/dos/runtime.h"
#include "pbkconv/converter.h"
#include "pbkconv/pbkconv.h"

namespace {

// What PBKCONV /? prints.
constexpr char kHelp[] =
    "Usage: PBKCONV [input [output [mode]]]\n"
    "Converts the text file input into the phone book output.PBK, with an\n"
    "index in alphabetical order; mode y reads every line as an entry, n\n"
    "entries of several lines. What is not given is asked for. HALYARD must\n"
    "be loaded first.\n"
    "Exit status: 0 converted, 1 HALYARD is not loaded, not enough memory,\n"
    "a read or a write failed, or input ended.\n";

pbkconv::Memory memory;

}  // namespace

int dos_main(host::Args args) {
  if (host::dos::help_asked(args)) return host::dos::show_help(host::system_host(), kHelp);
  binding::DosLink link(memory);
  binding::Binding b(link);
  return pbkconv::run(b, host::system_host(), args);
}
