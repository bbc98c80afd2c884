// DOSINFO.EXE: reads what DOS itself keeps, for the tests of the resident
// on DOSBox and on a real DOS kernel, one fact a line.
//   FILES   the system file table's entries in use, walked from DOS's list
//           of lists, and how many more files a program can open
//   MEMORY  the memory that HALYARD's blocks take below 640 KiB and above
//           it, from the chain of memory control blocks, and the largest
//           block a program could load into, whether an extended memory
//           driver is loaded and the extended memory it has free in KiB
//   QUIT N  ends the emulator it runs in through its debug-exit port
//   SHRINK K PROGRAM WORD...
//           leaves K KiB in the largest free block of conventional memory,
//           runs PROGRAM (a full name) with the words as its command line
//           and ends with its exit status; exec_error=N and status 255 when
//           DOS could not start it
#include <array>
#include <cstdint>
#include <string_view>

#include "host/dos/dos.h"
#include "host/dos/runtime.h"
#include "host/dos/xms.h"
#include "host/host.h"
#include "host/text.h"

namespace {

using host::Host;

constexpr uint32_t kSegmentBytes = 0x10000;
constexpr uint16_t kFirstTableAt = 4;      // in the list of lists
constexpr uint16_t kFirstBlockBefore = 2;  // the list of lists
constexpr uint16_t kEndOfTables = 0xFFFF;
constexpr size_t kMostTables = 64;
constexpr uint16_t kOldEntrySize = 0x35;  // DOS 3
constexpr uint16_t kEntrySize = 0x3B;     // DOS 4 and later
constexpr uint16_t kWantedHandles = 250;
constexpr char kScratchName[] = "DOSINFO.TMP";
constexpr uint16_t kConventionalEnd = 0xA000;
constexpr size_t kMostBlocks = 1000;
constexpr uint16_t kDebugExitPort = 0xF4;
constexpr size_t kMostTaken = 16;
constexpr uint8_t kNotRun = 255;

void say_number(Host& h, std::string_view what, uint32_t value) {
  host::Text<80> t;
  t << what << '=';
  t.signed_decimal(static_cast<int32_t>(value)) << '\n';
  host::write_text(h, t.view());
}

template <class T>
T far_read(uint16_t segment, uint16_t offset) {
  T value{};
  dos::far_get(dos::FarBlock{segment, kSegmentBytes}, offset, &value, sizeof value);
  return value;
}

dos::Regs list_of_lists() {
  dos::Regs r;
  r.ax = 0x5200;
  return dos::call(r);
}

uint16_t entry_size() {
  dos::Regs r;
  r.ax = 0x3000;
  return static_cast<uint8_t>(dos::call(r).ax) < 4 ? kOldEntrySize : kEntrySize;
}

// Each entry starts with the number of handles that name it; 0 is free.
void walk_file_tables(Host& h) {
  const dos::Regs lists = list_of_lists();
  uint16_t offset = far_read<uint16_t>(lists.es, static_cast<uint16_t>(lists.bx + kFirstTableAt));
  uint16_t segment =
      far_read<uint16_t>(lists.es, static_cast<uint16_t>(lists.bx + kFirstTableAt + 2));
  const uint16_t size = entry_size();
  uint32_t used = 0, total = 0;
  for (size_t n = 0; n < kMostTables && offset != kEndOfTables; ++n) {
    const auto count = far_read<uint16_t>(segment, static_cast<uint16_t>(offset + 4));
    for (uint16_t i = 0; i < count; ++i)
      if (far_read<uint16_t>(segment, static_cast<uint16_t>(offset + 6 + i * size)) != 0) ++used;
    total += count;
    const auto next_offset = far_read<uint16_t>(segment, offset);
    segment = far_read<uint16_t>(segment, static_cast<uint16_t>(offset + 2));
    offset = next_offset;
  }
  say_number(h, "sft_used", used);
  say_number(h, "sft_total", total);
}

// Opens one file again and again until DOS refuses: what the table has
// left, once this program's own table of handles is large enough.
void count_openable(Host& h) {
  dos::Regs r;
  r.ax = 0x6700;
  r.bx = kWantedHandles;
  if (dos::call(r).carry) host::write_text(h, "handles not raised\n");
  r = dos::Regs{};
  r.ax = 0x3C00;
  r.dx = dos::offset_of(kScratchName);
  r = dos::call(r);
  if (r.carry) {
    host::write_text(h, "cannot create the scratch file\n");
    return;
  }
  std::array<uint16_t, kWantedHandles> handles{};
  handles[0] = r.ax;
  uint32_t opened = 1;
  while (opened < handles.size()) {
    r = dos::Regs{};
    r.ax = 0x3D00;
    r.dx = dos::offset_of(kScratchName);
    r = dos::call(r);
    if (r.carry) break;
    handles[opened++] = r.ax;
  }
  for (uint32_t i = 0; i < opened; ++i) {
    r = dos::Regs{};
    r.ax = 0x3E00;
    r.bx = handles[i];
    if (dos::call(r).carry) host::write_text(h, "cannot close\n");
  }
  r = dos::Regs{};
  r.ax = 0x4100;
  r.dx = dos::offset_of(kScratchName);
  if (dos::call(r).carry) host::write_text(h, "cannot delete the scratch file\n");
  say_number(h, "openable", opened);
}

bool owned_by(uint16_t owner, std::string_view name) {
  if (owner == 0) return false;
  const auto block = static_cast<uint16_t>(owner - 1);
  for (size_t i = 0; i < 8; ++i) {
    const auto c = far_read<char>(block, static_cast<uint16_t>(8 + i));
    if (i == name.size()) return c == '\0';
    if (c != name[i]) return false;
  }
  return name.size() == 8;
}

// Upper memory is walked linked to the chain, and left as it was found.
void walk_memory(Host& h) {
  dos::Regs r;
  r.ax = 0x5802;
  const bool was_linked = (dos::call(r).ax & 0xFF) != 0;
  r = dos::Regs{};
  r.ax = 0x5803;
  r.bx = 1;
  const bool linked = !dos::call(r).carry;
  const dos::Regs lists = list_of_lists();
  // Read a paragraph lower, so that the offset cannot wrap below zero.
  auto segment = far_read<uint16_t>(static_cast<uint16_t>(lists.es - 1),
                                    static_cast<uint16_t>(lists.bx + 16 - kFirstBlockBefore));
  const uint16_t self = dos::psp_segment();
  uint32_t low = 0, high = 0, largest = 0;
  for (size_t n = 0; n < kMostBlocks; ++n) {
    const auto type = far_read<char>(segment, 0);
    if (type != 'M' && type != 'Z') break;
    const auto owner = far_read<uint16_t>(segment, 1);
    const auto paragraphs = far_read<uint16_t>(segment, 3);
    const uint32_t bytes = (uint32_t{paragraphs} + 1) * 16;
    if (owned_by(owner, "HALYARD")) (segment < kConventionalEnd ? low : high) += bytes;
    if ((owner == 0 || owner == self) && segment < kConventionalEnd && paragraphs * 16u > largest)
      largest = paragraphs * 16u;
    if (type == 'Z') break;
    segment = static_cast<uint16_t>(segment + paragraphs + 1);
  }
  if (linked) {
    r = dos::Regs{};
    r.ax = 0x5803;
    r.bx = was_linked ? 1 : 0;
    if (dos::call(r).carry) host::write_text(h, "cannot restore the link\n");
  }
  say_number(h, "halyard_low", low);
  say_number(h, "halyard_high", high);
  say_number(h, "largest_free", largest);
  say_number(h, "extended_driver", dos::xms::present() ? 1 : 0);
  say_number(h, "extended_free", dos::xms::free_kilobytes());
}

// QEMU ends with status 2N+1; elsewhere the port is nothing and DOSINFO
// ends with status 1.
int quit(const char* number) {
  uint8_t value = 0;
  for (; *number >= '0' && *number <= '9'; ++number)
    value = static_cast<uint8_t>(value * 10 + (*number - '0'));
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(kDebugExitPort));
  return 1;
}

uint16_t largest_free_block() {
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  return dos::call(r).bx;
}

// Takes blocks until the largest free one holds `paragraphs`; false when
// it held fewer already.
bool leave_free(uint16_t paragraphs, std::array<uint16_t, kMostTaken>& taken, size_t& count) {
  for (uint16_t largest = largest_free_block(); largest > paragraphs;
       largest = largest_free_block()) {
    if (count == taken.size()) return false;
    // The block taken has a header paragraph of its own before what is left.
    const uint16_t take = largest - paragraphs > 1 ? largest - paragraphs - 1 : largest;
    dos::Regs r;
    r.ax = 0x4800;
    r.bx = take;
    r = dos::call(r);
    if (r.carry) return false;
    taken[count++] = r.ax;
  }
  return largest_free_block() == paragraphs;
}

struct [[gnu::packed]] ExecBlock {
  uint16_t environment;  // 0: a copy of this one's
  uint16_t tail_offset, tail_segment;
  uint16_t fcb1_offset, fcb1_segment;
  uint16_t fcb2_offset, fcb2_segment;
};

int run_shrunk(Host& h, host::Args a) {
  uint32_t kib = 0;
  for (const char* d = a[1]; *d >= '0' && *d <= '9'; ++d)
    kib = kib * 10 + static_cast<uint32_t>(*d - '0');
  static std::array<char, 128> tail{};
  size_t length = 0;
  const auto put = [&](char c) {
    if (length + 2 < tail.size()) tail[1 + length++] = c;
  };
  for (size_t i = 3; i < a.size(); ++i) {
    put(' ');
    for (const char* c = a[i]; *c != '\0'; ++c) put(*c);
  }
  tail[0] = static_cast<char>(length);
  tail[1 + length] = '\r';
  static std::array<uint8_t, 37> no_file{};
  const uint16_t data = dos::data_segment();
  ExecBlock block{0,    dos::offset_of(tail.data()),    data, dos::offset_of(no_file.data()),
                  data, dos::offset_of(no_file.data()), data};
  std::array<uint16_t, kMostTaken> taken{};
  size_t count = 0;
  int status = kNotRun;
  if (!leave_free(static_cast<uint16_t>(kib * 1024 / 16), taken, count)) {
    host::write_text(h, "cannot leave that much free\n");
  } else {
    dos::Regs r;
    r.ax = 0x4B00;
    r.dx = dos::offset_of(a[2]);
    r.bx = dos::offset_of(&block);
    r = dos::call(r);
    if (r.carry) {
      say_number(h, "exec_error", r.ax);
    } else {
      r = dos::Regs{};
      r.ax = 0x4D00;
      status = static_cast<uint8_t>(dos::call(r).ax);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    dos::Regs r;
    r.ax = 0x4900;
    r.es = taken[i];
    if (dos::call(r).carry) host::write_text(h, "cannot free\n");
  }
  return status;
}

}  // namespace

int dos_main(host::Args a) {
  Host& h = host::system_host();
  const std::string_view what = a.empty() ? "" : a[0];
  if (what == "FILES") {
    walk_file_tables(h);
    count_openable(h);
    return 0;
  }
  if (what == "MEMORY") {
    walk_memory(h);
    return 0;
  }
  if (what == "QUIT" && a.size() == 2) return quit(a[1]);
  if (what == "SHRINK" && a.size() >= 3) return run_shrunk(h, a);
  host::write_text(h, "Usage: DOSINFO FILES | MEMORY | QUIT N | SHRINK K PROGRAM WORD...\n");
  return 2;
}
