// KEYPLAY.EXE: the same program on DOS, called by the DOS runtime.
#include "binding/binding.h"
#include "binding/dos/dos_link.h"
#include "host/dos/runtime.h"
#include "keyplay/keyplay.h"

namespace {

keyplay::Statics statics;

}  // namespace

int dos_main(host::Args args) {
  binding::DosLink link(statics);
  binding::Binding b(link);
  return keyplay::run(b, host::system_host(), args);
}
