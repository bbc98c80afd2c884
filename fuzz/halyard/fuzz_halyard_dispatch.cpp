// Random register files, frames and segment contents against the resident's
// dispatcher. The segment is an allocation of exactly 64 KiB, so any access
// beyond it is caught; the files live in memory, so nothing on disk is
// touched.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "binding/registers.h"
#include "fuzz/halyard/fuzz_input.h"
#include "fuzz/halyard/memory_host.h"
#include "halyard/posix/resident.h"
#include "protocol/layout.h"
#include "protocol/services.h"

namespace {

using binding::kClientDataSegment;
using protocol::kSegmentSize;

// For framed calls: the services with a meaning, or a few numbers without.
constexpr size_t kMeaningful = std::size(protocol::kNamedServices);
constexpr uint16_t kMeaningless[] = {7, 0, 255};

// The pick wraps over the named services and then the three odd numbers, so the last three indexes
// give 7, 0 and 255.
uint16_t service_number(uint8_t pick) {
  const size_t index = pick % (kMeaningful + std::size(kMeaningless));
  return index < kMeaningful ? protocol::kNamedServices[index].number
                             : kMeaningless[index - kMeaningful];
}
constexpr int kErrors[] = {ENOENT, EACCES, EIO, ENOSPC, EMFILE, EBADF, EINTR, EEXIST};
constexpr int kMaxSteps = 200;

using fuzz::Input;

// Reads the store size, a flag byte and, only if bit 1 of the flags is set, four more bytes for
// one fail rule. Flags of 3 give a trace and a rule. The rule's nth runs from 1 to 8: a byte of 15
// gives 8.
halyard::Options options_from(Input& in) {
  halyard::Options options;
  options.store_bytes = in.word();
  const uint8_t flags = in.byte();
  options.trace = flags & 1;
  if (flags & 2) {
    halyard::FailRule rule;
    rule.service = protocol::kNamedServices[in.byte() % kMeaningful].number;
    rule.nth = in.byte() % 8 + 1;
    rule.status = in.word();
    options.fails.push_back(rule);
  }
  return options;
}

// Borrows the resident and the segment, which must outlive it, but owns the session, so that a
// step can replace it.
struct Run {
  halyard::Resident& resident;
  std::unique_ptr<halyard::Session> session;
  uint8_t* segment;
};

// The offset is cut to 16 bits, so a patch that starts at 0xFFFF goes on at 0 and stays inside the
// segment.
void patch(Run& run, Input& in) {
  const uint16_t offset = in.word();
  const size_t length = in.byte();
  for (size_t i = 0; i < length; ++i) run.segment[static_cast<uint16_t>(offset + i)] = in.byte();
}

void dispatch_checked(Run& run, binding::Registers& regs, bool has_meaning) {
  if (has_meaning) {
    run.resident.dispatch(*run.session, regs, run.segment);
    return;
  }
  // A number without a meaning must leave the segment as it was.
  static uint8_t before[kSegmentSize];
  // The copy is static to keep 64 KiB off the stack; each call overwrites it in full before
  // comparing.
  std::memcpy(before, run.segment, kSegmentSize);
  run.resident.dispatch(*run.session, regs, run.segment);
  if (regs.ax != 1 || std::memcmp(before, run.segment, kSegmentSize) != 0) std::abort();
}

bool has_meaning(uint16_t number) {
  return protocol::named_service(number) != nullptr;
}

void raw_call(Run& run, Input& in) {
  binding::Registers regs;
  uint16_t* words[] = {&regs.ax, &regs.bx, &regs.cx, &regs.dx, &regs.si, &regs.di, &regs.bp,
                       &regs.sp, &regs.ds, &regs.es, &regs.ss, &regs.cs, &regs.ip, &regs.flags};
  for (uint16_t* w : words) *w = in.word();
  // The meaning is looked up before the dispatch, which may change the registers.
  dispatch_checked(run, regs, has_meaning(regs.bx));
}

void framed_call(Run& run, Input& in) {
  binding::Registers regs;
  regs.bx = service_number(in.byte());
  regs.ds = regs.es = regs.ss = kClientDataSegment;
  regs.sp = in.word();
  // The address is kept in 32 bits so that a high sp does not wrap to the segment's start. At
  // 65535 a word would end at 65537, so it is read from the input but not stored.
  for (uint32_t i = 0, at = regs.sp + uint32_t{protocol::kFirstArgumentOffset};
       i < protocol::kMaxArgumentWords; ++i, at += 2) {
    const uint16_t arg = in.word();
    if (at + 2 <= kSegmentSize) {
      run.segment[at] = static_cast<uint8_t>(arg);
      run.segment[at + 1] = static_cast<uint8_t>(arg >> 8);
    }
  }
  dispatch_checked(run, regs, has_meaning(regs.bx));
}

// Released first: a waiting ClientEnter on this one thread would hang.
void new_session(Run& run) {
  run.resident.release(*run.session);
  run.session = run.resident.open_session(host::posix::kCurrentDir);
}

// The texts are built only to run the code that makes them; their contents are not checked.
void reports(halyard::Resident& resident) {
  (void)resident.slots_text();
  (void)resident.slots_json();
  (void)resident.trace_text();
  (void)resident.played_text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const halyard::Options options = options_from(in);
  const uint8_t host_byte = in.byte();
  // The low five bits give the failure period, the top three the error: 0x43 means period 3 and
  // kErrors[2], EIO.
  fuzzing::MemoryHost host(host_byte & 0x1F, kErrors[(host_byte >> 5) % std::size(kErrors)]);
  auto segment = std::make_unique<uint8_t[]>(kSegmentSize);
  {
    // This scope ends the session and the resident before the open files are counted, while the
    // host they use lives on.
    halyard::Resident resident(host, options);
    Run run{resident, resident.open_session(host::posix::kCurrentDir), segment.get()};
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
      switch (in.byte() % 4) {
        case 0:
          patch(run, in);
          break;
        case 1:
          raw_call(run, in);
          break;
        case 2:
          framed_call(run, in);
          break;
        default:
          new_session(run);
          break;
      }
    }
    resident.release(*run.session);
    reports(resident);
  }
  if (host.open_count() != 0) std::abort();  // every file was closed
  return 0;
}
