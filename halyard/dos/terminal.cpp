#include "halyard/dos/terminal.h"

#include "halyard/dos/keyboard.h"
#include "halyard/dos/logs.h"
#include "halyard/dos/typing.h"

namespace halyard::dos_resident {
namespace {

constexpr uint16_t kClientMarkAt = 0x48;
constexpr uint32_t kReadGiven = 1u << 16;
constexpr uint32_t kPassOn = 1u << 17;

struct Pending {
  int slot = -1;
  uint16_t psp = 0;
  uint32_t mark = 0;
};

const MacroStore* the_store = nullptr;
TypedQueue typed;
Pending pending[8];
int pending_count = 0;

void start_ended_runs() {
  while (pending_count > 0 && !program_running(pending[0].psp, pending[0].mark)) {
    type_body(*the_store, pending[0].slot, typed);
    for (int i = 1; i < pending_count; ++i) pending[i - 1] = pending[i];
    --pending_count;
  }
}

}  // namespace

void attach_terminal(const MacroStore& store) {
  the_store = &store;
}

void request_run(int slot) {
  if (pending_count == 8) return;
  const uint16_t psp = current_psp();
  uint32_t mark = 0;
  dos::far_get(dos::FarBlock{psp, 0x100}, kClientMarkAt, &mark, sizeof mark);
  pending[pending_count++] = Pending{slot, psp, mark};
}

}  // namespace halyard::dos_resident

using namespace halyard::dos_resident;

extern "C" uint32_t halyard_on_keyboard(uint32_t function) {
  const bool read = (function & 1) == 0;
  for (;;) {
    start_ended_runs();
    if (!typed.empty()) {
      const uint16_t word = typed.front();
      if (read) typed.pop();
      return kReadGiven | word;
    }
    if (const std::optional<uint16_t> key = bios_answer(static_cast<uint8_t>(function)))
      return kReadGiven | *key;
    if (!read) return 0;
    idle();
  }
  (void)kPassOn;
}
