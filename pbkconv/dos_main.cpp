// PBKCONV.EXE: the same program on DOS, called by the DOS runtime.
#include <array>
#include <cstddef>
#include <cstdint>

#include "binding/binding.h"
#include "binding/dos/dos_link.h"
#include "host/dos/runtime.h"
#include "pbkconv/layout.h"
#include "pbkconv/pbkconv.h"
#include "protocol/layout.h"

namespace {

// The converter's static buffers (two handle blocks, the two names, the
// error text, a warning line and the small words) and its work area.
constexpr size_t kBuffers = 2 * protocol::kHandleBlockSize + 2 * pbkconv::kNameCapacity +
                            pbkconv::kExtensionLength + pbkconv::kErrorTextSize + 128;
std::array<uint8_t, kBuffers + pbkconv::kWorkAreaSize> statics;

}  // namespace

int dos_main(host::Args args) {
  binding::DosLink link(statics);
  binding::Binding b(link);
  return pbkconv::run(b, host::system_host(), args);
}
