// BINDTEST.EXE: the binding's discovery and gate on real memory, for the
// DOSBox tests. Signature blocks are planted in the program's own PSP,
// which lies below its code segment, with service entries that are two
// stand-in dispatchers of this program. Each fact found is a line.
#include <array>
#include <cstdint>
#include <string_view>

#include "binding/binding.h"
#include "binding/core_services.h"
#include "binding/dos/dos_link.h"
#include "host/dos/dos.h"
#include "host/dos/runtime.h"
#include "host/host.h"
#include "host/text.h"
#include "protocol/layout.h"

extern "C" {
void bindtest_dispatcher_a();
void bindtest_dispatcher_b();
// What dispatcher A was entered with.
struct Record {
  uint16_t bx, es, ds, ss, sp;
  uint16_t frame[4];  // return offset, return segment, flags, continuation
  uint16_t arguments[6];
};
extern Record bindtest_record;
}

namespace {

using binding::Binding;
using binding::FarPointer;

// Paragraphs of the PSP: the real block, and the decoy right above it.
constexpr uint16_t kRealAt = 0x80;
constexpr uint16_t kDecoyAt = 0x90;
constexpr uint16_t kParagraphs = 0x100;

std::array<uint8_t, 16> statics;

uint16_t offset_of_code(void (*f)()) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(f));
}

void say(std::string_view what, uint32_t value) {
  host::Text<60> t;
  t << what << '=';
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) t << kHex[(value >> shift) & 15];
  t << '\n';
  host::write_text(host::system_host(), t.view());
}

void say_yes(std::string_view what, bool yes) {
  say(what, yes ? 1 : 0);
}

// A signature block at `at` in the segment; a decoy spoils its last
// signature byte.
void plant(uint16_t segment, uint16_t at, FarPointer entry, bool decoy) {
  std::array<uint8_t, protocol::kSignatureBlockSize> block{};
  block[0] = protocol::kSignatureHead;
  for (unsigned i = 0; i < sizeof protocol::kSignatureTail; ++i)
    block[1 + i] = static_cast<uint8_t>(protocol::kSignatureTail[i]);
  if (decoy) block[sizeof protocol::kSignatureTail] ^= 0x20;
  block[8] = static_cast<uint8_t>(entry.offset);
  block[9] = static_cast<uint8_t>(entry.offset >> 8);
  block[10] = static_cast<uint8_t>(entry.segment);
  block[11] = static_cast<uint8_t>(entry.segment >> 8);
  dos::far_put({segment, kParagraphs}, at, block.data(), block.size());
}

void wipe(uint16_t segment, uint16_t at) {
  dos::far_fill({segment, kParagraphs}, at, 0, protocol::kSignatureBlockSize);
}

FarPointer entry_a() {
  return {offset_of_code(bindtest_dispatcher_a), dos::code_segment()};
}
FarPointer entry_b() {
  return {offset_of_code(bindtest_dispatcher_b), dos::code_segment()};
}

bool direction_clear() {
  uint32_t flags;
  asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
  return (flags & binding::kFlagDirection) == 0;
}

void say_entry(Binding& b) {
  say("offset", b.service_entry().offset);
  say("segment", b.service_entry().segment);
}

// No resident: 0, the offset word cleared, the preset segment kept; a
// block planted afterwards is not looked for.
int absent() {
  binding::DosLink link(statics);
  Binding b(link);
  b.service_entry() = {0x1234, 0x5678};
  say("find", static_cast<uint16_t>(b.ResidentFind()));
  say_entry(b);
  plant(dos::psp_segment(), kRealAt, entry_a(), false);
  say("again", static_cast<uint16_t>(b.ResidentFind()));
  wipe(dos::psp_segment(), kRealAt);
  return 0;
}

// A decoy 'P' right above the real block; one call through the gate.
int decoy() {
  binding::DosLink link(statics);
  Binding b(link);
  plant(dos::psp_segment(), kDecoyAt, entry_b(), true);
  plant(dos::psp_segment(), kRealAt, entry_a(), false);
  say("find", static_cast<uint16_t>(b.ResidentFind()));
  say_yes("entry a", b.service_entry().offset == entry_a().offset &&
                         b.service_entry().segment == entry_a().segment);
  wipe(dos::psp_segment(), kRealAt);
  wipe(dos::psp_segment(), kDecoyAt);
  say("again", static_cast<uint16_t>(b.ResidentFind()));
  const uint16_t ax = binding::FileSeek(b, 0x0100, 2, 0x00030004);
  say("ax", ax);
  say("dx", b.dx());
  say_yes("direction clear", direction_clear());
  const Record& r = bindtest_record;
  say("bx", r.bx);
  say_yes("es is ds", r.es == r.ds && r.ds == dos::data_segment());
  say_yes("ss is ds", r.ss == r.ds);
  say_yes("return is continuation", r.frame[0] == r.frame[3]);
  say_yes("return segment is cs", r.frame[1] == dos::code_segment());
  say_yes("save area holds the return", b.save_area().return_offset != 0);
  for (int i = 0; i < 4; ++i) say("argument", r.arguments[i]);
  return 0;
}

// A preset service entry stays in force when the block is found.
int preset() {
  binding::DosLink link(statics);
  Binding b(link);
  b.service_entry() = entry_b();
  plant(dos::psp_segment(), kRealAt, entry_a(), false);
  say("find", static_cast<uint16_t>(b.ResidentFind()));
  wipe(dos::psp_segment(), kRealAt);
  say_yes("entry b", b.service_entry().offset == entry_b().offset);
  say("ax", binding::ClientEnter(b));
  say("dx", b.dx());
  say_yes("direction clear", direction_clear());
  return 0;
}

// The code segment's own first paragraph is examined first, and nothing
// above it. (Its first bytes are start-up code that has run.)
int top(bool above) {
  binding::DosLink link(statics);
  Binding b(link);
  const uint16_t cs = dos::code_segment();
  std::array<uint8_t, protocol::kSignatureBlockSize> kept{};
  const uint16_t at = above ? protocol::kParagraph : 0;
  dos::far_get({cs, kParagraphs}, at, kept.data(), kept.size());
  plant(cs, at, entry_b(), false);
  plant(dos::psp_segment(), kRealAt, entry_a(), false);
  say("find", static_cast<uint16_t>(b.ResidentFind()));
  dos::far_put({cs, kParagraphs}, at, kept.data(), kept.size());
  wipe(dos::psp_segment(), kRealAt);
  say_yes("entry b", b.service_entry().offset == entry_b().offset);
  return 0;
}

}  // namespace

int dos_main(host::Args args) {
  const std::string_view what = args.empty() ? "" : args[0];
  if (what == "ABSENT") return absent();
  if (what == "DECOY") return decoy();
  if (what == "PRESET") return preset();
  if (what == "TOP") return top(false);
  if (what == "ABOVE") return top(true);
  return 2;
}
