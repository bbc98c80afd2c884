// APTCONV.EXE: the same program on DOS, called by the DOS runtime.
#include "aptconv/aptconv.h"
#include "host/dos/runtime.h"

int dos_main(host::Args args) {
  return aptconv::run(host::system_host(), args);
}
