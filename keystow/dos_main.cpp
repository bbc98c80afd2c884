// KEYSTOW.EXE: the same program on DOS, called by the DOS runtime.
#include "binding/binding.h"
#include "binding/dos/dos_link.h"
#include "host/dos/runtime.h"
#include "keystow/keystow.h"

namespace {

keystow::Statics statics;

}  // namespace

int dos_main(host::Args args) {
  binding::DosLink link(statics);
  binding::Binding b(link);
  return keystow::run(b, host::system_host(), args);
}
