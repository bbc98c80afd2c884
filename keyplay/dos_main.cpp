// KEYPLAY.EXE: the same program on DOS, called by the DOS runtime.
#include <array>
#include <cstdint>

#include "binding/binding.h"
#include "binding/dos/dos_link.h"
#include "host/dos/runtime.h"
#include "keyplay/keyplay.h"
#include "protocol/layout.h"

namespace {

// The description buffer with its terminator, and the key word.
std::array<uint8_t, protocol::kDescriptionSize + 2 + 2> statics;

}  // namespace

int dos_main(host::Args args) {
  binding::DosLink link(statics);
  binding::Binding b(link);
  return keyplay::run(b, host::system_host(), args);
}
