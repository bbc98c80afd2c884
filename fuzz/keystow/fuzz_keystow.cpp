// Any source text of up to 16384 bytes: the compiler never crashes, reads
// only the text (it lies at the very end of a buffer of its own size), never
// writes outside the output area and the two description fields, and hands
// the store bodies of at most 8192 bytes that lie in the output area.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "binding/binding.h"
#include "binding/local_link.h"
#include "halyard/key_codes.h"
#include "host/posix/fake_os.h"
#include "keystow/body_decoder.h"
#include "keystow/compiled_form.h"
#include "keystow/macro_file.h"

namespace {

using keystow::kDescriptionSize;
using keystow::kOutputSize;

constexpr uint16_t kGuardSize = 64;
constexpr uint8_t kGuardByte = 0xA5;

// The compiler's areas with guard bytes around each of them.
struct Layout {
  uint16_t guard_before_output, output, guard_after_output;
  uint16_t description, guard_after_description, blank, guard_after_blank;
};

struct Rig {
  Rig() : link([this](binding::Registers& regs, uint8_t* segment) { dispatch(regs, segment); }) {
    link.place_signature(0x0A3F, 0x0104, 0x0A30);
    b = std::make_unique<binding::Binding>(link);
    layout.guard_before_output = b->reserve(kGuardSize);
    layout.output = b->reserve(kOutputSize);
    layout.guard_after_output = b->reserve(kGuardSize);
    layout.description = b->reserve(kDescriptionSize);
    layout.guard_after_description = b->reserve(kGuardSize);
    layout.blank = b->reserve(kDescriptionSize);
    layout.guard_after_blank = b->reserve(kGuardSize);
    b->ResidentFind();
  }

  void set_guards() {
    for (uint16_t g : guards()) std::memset(b->segment().at(g), kGuardByte, kGuardSize);
  }
  void check_guards() {
    for (uint16_t g : guards())
      for (uint16_t i = 0; i < kGuardSize; ++i)
        if (b->segment().byte(static_cast<uint16_t>(g + i)) != kGuardByte) std::abort();
  }
  std::array<uint16_t, 4> guards() const {
    return {layout.guard_before_output, layout.guard_after_output, layout.guard_after_description,
            layout.guard_after_blank};
  }

  uint16_t arg(const binding::Registers& regs, uint8_t* segment, int i) {
    binding::Segment s(segment);
    return s.word(static_cast<uint16_t>(regs.sp + binding::kFirstArgumentOffset + 2 * i));
  }

  void dispatch(binding::Registers& regs, uint8_t* segment) {
    regs.ax = 0;
    switch (regs.bx) {
      case 81:
        regs.ax = halyard::key_char_for_scan(arg(regs, segment, 0));
        break;
      case 82:
        regs.ax = halyard::key_code_for(arg(regs, segment, 0));
        break;
      case 73: {
        const uint16_t field = arg(regs, segment, 1);
        if (field != layout.description && field != layout.blank) std::abort();
        break;
      }
      case 75:
        regs.ax =
            set_body(arg(regs, segment, 0), arg(regs, segment, 1), arg(regs, segment, 2), segment);
        break;
      default:
        std::abort();  // the compiler calls nothing else
    }
  }

  uint16_t set_body(uint16_t slot, uint16_t data, uint16_t length, uint8_t* segment) {
    if (slot >= 30) std::abort();
    if (data == 0 && length == 0) return 0;
    if (data != layout.output || length > kOutputSize) std::abort();
    (void)keystow::decode_body(segment + data, length);
    if (stored + length > store_bytes) return 0xFFFF;
    stored += length;
    return 0;
  }

  binding::LocalLink link;
  std::unique_ptr<binding::Binding> b;
  Layout layout{};
  size_t stored = 0;
  size_t store_bytes = 65535;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > keystow::kSourceSize) return -1;
  static Rig rig;
  rig.set_guards();
  rig.stored = 0;
  // A small store for some inputs, so that a full store is reached too.
  rig.store_bytes = size % 5 == 0 ? 64 : 65535;

  auto text = std::make_unique<uint8_t[]>(size);
  if (size > 0) std::memcpy(text.get(), data, size);
  host::posix::FakeOs console;
  const keystow::MacroAreas areas{rig.layout.description,
                                  keystow::CompilerAreas{rig.layout.output, rig.layout.blank}};
  const int filled =
      keystow::compile_macro_source(*rig.b, console, areas, keystow::SourceText{text.get(), size});
  if (filled < 0 || filled > keystow::kSlotCount) std::abort();
  rig.check_guards();
  return 0;
}
