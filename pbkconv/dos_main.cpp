// PBKCONV.EXE: the same program on DOS, called by the DOS runtime.
#include "binding/binding.h"
#include "binding/dos/dos_link.h"
#include "host/dos/runtime.h"
#include "pbkconv/converter.h"
#include "pbkconv/pbkconv.h"

namespace {

pbkconv::Memory memory;

}  // namespace

int dos_main(host::Args args) {
  binding::DosLink link(memory);
  binding::Binding b(link);
  return pbkconv::run(b, host::system_host(), args);
}
