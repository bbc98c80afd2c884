// ISOLDER.EXE: the same program on DOS, called by the DOS runtime.
#include "host/dos/runtime.h"
#include "isolder/isolder.h"

int dos_main(host::Args args) {
  return isolder::run(host::system_host(), args);
}
