// Any source text of up to 16384 bytes: the compiler never crashes, reads
// only the text (it lies at the very end of a buffer of its own size), never
// writes outside the output area and the two description fields, and hands
// the store bodies of at most 8192 bytes that lie in the output area, which
// the views can write in the notation. The checker, over the same compiler,
// puts every finding inside the text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "binding/binding.h"
#include "binding/posix/local_link.h"
#include "host/posix/fake_host.h"
#include "keys/body_writer.h"
#include "keys/key_codes.h"
#include "keys/sink.h"
#include "keystow/macro_file.h"
#include "keystow/posix/check.h"
#include "keystow/statement_compiler.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/support/resident_link.h"

namespace {

using keystow::kOutputSize;
using protocol::kDescriptionSize;

constexpr uint16_t kGuardSize = 64;
constexpr uint8_t kGuardByte = 0xA5;

// The compiler's areas with guard bytes around each of them.
struct Layout {
  uint16_t guard_before_output, output, guard_after_output;
  uint16_t description, guard_after_description, blank, guard_after_blank;
};

struct Rig {
  Rig() : link([this](binding::Registers& regs, uint8_t* segment) { dispatch(regs, segment); }) {
    support::place_resident_signature(link);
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
    return s.word(static_cast<uint16_t>(regs.sp + protocol::kFirstArgumentOffset + 2 * i));
  }

  void dispatch(binding::Registers& regs, uint8_t* segment) {
    regs.ax = 0;
    switch (regs.bx) {
      case protocol::kKeyCharForScan:
        regs.ax = keys::key_char_for_scan(arg(regs, segment, 0));
        break;
      case protocol::kKeyCodeFor:
        regs.ax = keys::key_code_for(arg(regs, segment, 0));
        break;
      case protocol::kMacroSetDescription: {
        const uint16_t field = arg(regs, segment, 1);
        if (field != layout.description && field != layout.blank) std::abort();
        break;
      }
      case protocol::kMacroSetBody:
        regs.ax =
            set_body(arg(regs, segment, 0), arg(regs, segment, 1), arg(regs, segment, 2), segment);
        break;
      default:
        std::abort();  // the compiler calls nothing else
    }
  }

  uint16_t set_body(uint16_t slot, uint16_t data, uint16_t length, uint8_t* segment) {
    if (slot >= protocol::kSlotCount) std::abort();
    if (data == 0 && length == 0) return 0;
    if (data != layout.output || length > kOutputSize) std::abort();
    // The notation writer, as the resident's views run it, on every body
    // stored: what the compiler made from a text without NUL bytes (which
    // would end a statement's text early), the writer can write.
    std::array<char, 256> shown;
    keys::BufferSink view(shown);
    const bool written = keys::write_body(std::span<const uint8_t>(segment + data, length), view,
                                          keys::Layout::kLines);
    if (!written && !source_holds_nul) std::abort();
    if (stored + length > store_bytes) return protocol::kNoRoom;
    stored += length;
    return 0;
  }

  binding::LocalLink link;
  std::unique_ptr<binding::Binding> b;
  Layout layout{};
  size_t stored = 0;
  size_t store_bytes = 65535;
  bool source_holds_nul = false;
};

// Each finding at a byte of the text: its line is one of the text's and its
// column one of that line's.
void check_findings(std::span<const uint8_t> text) {
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const keystow::Finding& f : keystow::check_source(text)) {
    if (f.position >= text.size() || f.message.empty()) std::abort();
    const keystow::LineColumn at = keystow::line_column(text, f.position);
    const size_t line_start = f.position + 1 - at.column;
    if (at.line > lines || at.column > f.position + 1) std::abort();
    if (std::find(text.begin() + static_cast<std::ptrdiff_t>(line_start),
                  text.begin() + static_cast<std::ptrdiff_t>(f.position),
                  '\n') != text.begin() + static_cast<std::ptrdiff_t>(f.position))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > keystow::kSourceSize) return -1;
  static Rig rig;
  rig.set_guards();
  rig.stored = 0;
  rig.source_holds_nul = size > 0 && std::memchr(data, 0, size) != nullptr;
  // A small store for some inputs, so that a full store is reached too.
  rig.store_bytes = size % 5 == 0 ? 64 : 65535;

  auto text = std::make_unique<uint8_t[]>(size);
  if (size > 0) std::memcpy(text.get(), data, size);
  host::FakeHost console;
  const keystow::MacroAreas areas{rig.layout.description,
                                  keystow::CompilerAreas{rig.layout.output, rig.layout.blank}};
  const int filled =
      keystow::compile_macro_source(*rig.b, console, areas, keystow::SourceText{text.get(), size});
  if (filled < 0 || filled > protocol::kSlotCount) std::abort();
  rig.check_guards();
  check_findings(std::span<const uint8_t>(text.get(), size));
  return 0;
}
