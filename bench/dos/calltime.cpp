// CALLTIME.EXE: the cost of one call, timed in one DOS session by the BIOS
// tick count: a far call of a routine that returns at once as an interrupt
// does, DOS's own one-byte read (int 21h AH=3Fh), and the loaded
// resident's FileRead of one byte, KeyCodeFor and a call of no service, all from the same frame.
// Each runs a second unmeasured first (DOSBox ramps its speed up), then is
// counted over two seconds; prints nanoseconds a call, one a line.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/dos/dos.h"
#include "host/dos/runtime.h"
#include "host/dos/stack_args.h"
#include "host/text.h"
#include "protocol/layout.h"
#include "protocol/services.h"

extern "C" HALYARD_STACK_ARGS uint32_t raw_call(uint32_t offset, uint32_t segment, uint32_t service,
                                                const uint16_t* words, uint32_t count);
extern "C" void calltime_stub();

namespace {

constexpr uint32_t kWarmTicks = 18;     // about a second
constexpr uint32_t kCountedTicks = 36;  // about two
constexpr uint32_t kTickNs = 54925494;  // the BIOS clock: 18.2065 ticks a second
constexpr uint32_t kBatch = 32;
constexpr uint16_t kFileBytes = 30000;
constexpr char kDataName[] = "CALLTIME.DAT";

struct Entry {
  uint16_t offset = 0;
  uint16_t segment = 0;
};

Entry resident;
uint8_t block[protocol::kHandleBlockSize];
uint8_t byte;
uint16_t count_read;
uint16_t dos_handle;
std::array<uint8_t, 512> chunk;

void print(std::string_view text) {
  (void)host::system_host().console_write(text.data(), text.size());
}

uint16_t near(const void* p) {
  return dos::offset_of(p);
}

uint32_t ticks() {
  uint32_t value = 0;
  dos::far_get(dos::FarBlock{0x40, 0x100}, 0x6C, &value, sizeof value);
  return value;
}

std::optional<Entry> find() {
  for (uint16_t p = dos::code_segment(); p >= 1; --p) {
    uint8_t bytes[protocol::kSignatureBlockSize];
    dos::far_get(dos::FarBlock{p, protocol::kParagraph}, 0, bytes, sizeof bytes);
    if (bytes[0] != protocol::kSignatureHead) continue;
    bool same = true;
    for (int i = 0; i < 7; ++i) same = same && bytes[1 + i] == protocol::kSignatureTail[i];
    if (same)
      return Entry{static_cast<uint16_t>(bytes[8] | bytes[9] << 8),
                   static_cast<uint16_t>(bytes[10] | bytes[11] << 8)};
  }
  return std::nullopt;
}

template <size_t N>
uint16_t call(uint16_t service, const uint16_t (&words)[N]) {
  return static_cast<uint16_t>(raw_call(resident.offset, resident.segment, service, words, N));
}

void bare() {
  raw_call(near(reinterpret_cast<const void*>(&calltime_stub)), dos::code_segment(), 0, nullptr, 0);
}

void dos_read() {
  dos::Regs r;
  r.ax = 0x3F00;
  r.bx = dos_handle;
  r.cx = 1;
  r.dx = near(&byte);
  if (dos::call(r).ax != 0) return;
  r = dos::Regs{};
  r.ax = 0x4200;
  r.bx = dos_handle;
  (void)dos::call(r);
}

void file_read() {
  const uint16_t words[] = {near(block), near(&byte), dos::data_segment(), 1, near(&count_read)};
  call(protocol::kFileRead, words);
  if (count_read != 0) return;
  const uint16_t seek[] = {near(block), 0, 0, 0};
  call(protocol::kFileSeek, seek);
}

// A service number that names none: what every call costs before its work.
void no_service() {
  const uint16_t words[] = {0};
  call(protocol::kServiceLimit, words);
}

void key_code_for() {
  const uint16_t words[] = {65};
  call(protocol::kKeyCodeFor, words);
}

// Nanoseconds a call of `work`, counted from a tick's start.
uint32_t time(void (*work)(), uint32_t counted) {
  const uint32_t edge = ticks();
  while (ticks() == edge) {
  }
  const uint32_t start = ticks();
  uint32_t calls = 0;
  while (ticks() - start < counted) {
    for (uint32_t i = 0; i < kBatch; ++i) work();
    calls += kBatch;
  }
  const uint32_t spent = ticks() - start;
  return spent * kTickNs / calls;
}

void report(std::string_view name, void (*work)()) {
  (void)time(work, kWarmTicks);
  host::Text<60> line;
  line << name << '=';
  line.decimal(time(work, kCountedTicks)) << '\n';
  print(line.view());
}

bool make_data_file() {
  dos::Regs r;
  r.ax = 0x3C00;
  r.dx = near(kDataName);
  r = dos::call(r);
  if (r.carry) return false;
  const uint16_t handle = r.ax;
  for (uint16_t done = 0; done < kFileBytes; done = static_cast<uint16_t>(done + chunk.size())) {
    r = dos::Regs{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<uint16_t>(chunk.size());
    r.dx = near(chunk.data());
    if (dos::call(r).carry) return false;
  }
  r = dos::Regs{};
  r.ax = 0x3E00;
  r.bx = handle;
  if (dos::call(r).carry) return false;
  r = dos::Regs{};
  r.ax = 0x3D00;
  r.dx = near(kDataName);
  r = dos::call(r);
  dos_handle = r.ax;
  return !r.carry;
}

}  // namespace

int dos_main(host::Args) {
  const std::optional<Entry> found = find();
  if (!found) {
    print("Halyard is not loaded.\n");
    return 1;
  }
  resident = *found;
  if (!make_data_file()) {
    print("Cannot make CALLTIME.DAT.\n");
    return 1;
  }
  const uint16_t open[] = {near(block), near(kDataName), sizeof kDataName - 1, 0, 0};
  if (call(protocol::kFileOpen, open) != 0) {
    print("The resident cannot open CALLTIME.DAT.\n");
    return 1;
  }
  report("bare_far_call_ns", bare);
  report("dos_read_byte_ns", dos_read);
  report("file_read_byte_ns", file_read);
  report("key_code_for_ns", key_code_for);
  report("no_service_ns", no_service);
  return 0;
}
