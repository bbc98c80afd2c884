#include "halyard/dos/logs.h"

#include <algorithm>

#include "halyard/dos/terminal.h"

namespace halyard::dos_resident {

namespace {

// DOS's swappable data area holds the PSP that it counts as running, a word
// 16 bytes in; read there, it costs no DOS call. Segment 0: ask DOS.
constexpr uint16_t kPspInSwappableArea = 0x10;
dos::FarBlock swappable_area{};
uint16_t psp_at = 0;

uint16_t psp_from_dos() {
  dos::Regs r;
  r.ax = 0x5100;
  return dos::call(r).bx;
}

}  // namespace

void find_current_psp() {
  dos::Regs r;
  r.ax = 0x5D06;
  r = dos::call(r);
  if (r.carry) return;
  swappable_area = dos::FarBlock{r.ds, protocol::kSegmentSize};
  psp_at = static_cast<uint16_t>(r.si + kPspInSwappableArea);
  // Where the area does not follow DOS's own answer, DOS is asked.
  if (r.si > protocol::kSegmentSize - kPspInSwappableArea - 2 || current_psp() != psp_from_dos())
    swappable_area = dos::FarBlock{};
}

uint16_t current_psp() {
  if (swappable_area.segment == 0) return psp_from_dos();
  // psp_at was found inside the segment at load.
  uint16_t psp = 0;
  dos::far_read_checked(swappable_area.segment, psp_at, &psp, sizeof psp);
  return psp;
}

dos::FarAddress current_psp_place() {
  return dos::FarAddress{swappable_area.segment, psp_at};
}

void set_current_psp(uint16_t psp) {
  dos::Regs r;
  r.ax = 0x5000;
  r.bx = psp;
  dos::call(r);
}

// Must run while own_psp is the current PSP, as DOS enters the new handle in the current one's
// table. The path is kept for remove, cut to 79 characters and its terminator.
bool TraceFile::create(const char* path, uint16_t own_psp) {
  size_t n = 0;
  while (path[n] != '\0' && n + 1 < path_.size()) {
    path_[n] = path[n];
    ++n;
  }
  path_[n] = '\0';
  dos::Regs r;
  r.ax = 0x3C00;
  r.dx = dos::offset_of(path_.data());
  r = dos::call(r);
  if (r.carry) return false;
  handle_ = r.ax;
  own_psp_ = own_psp;
  open_ = true;
  return true;
}

// A DOS call on the resident's own handle: its PSP is the current one for it.
dos::Regs TraceFile::own_call(FileWork& work, dos::Regs regs) {
  // A DOS handle is an index into the current PSP's table, so under the client's PSP handle_ would
  // mean another file or none.
  const uint16_t caller = current_psp();
  set_current_psp(own_psp_);
  regs = work.call(regs);
  set_current_psp(caller);
  return regs;
}

void TraceFile::flush(FileWork& work) {
  if (buffered_ == 0) return;
  dos::Regs r;
  r.ax = 0x4000;
  r.bx = handle_;
  r.cx = static_cast<uint16_t>(buffered_ * sizeof(TraceRecord));
  r.dx = dos::offset_of(buffer_.data());
  // A trace that cannot be written loses these records, not the call.
  (void)own_call(work, r);
  // Emptied even after a failed write, since append stores at buffered_ before it tests for a full
  // buffer.
  buffered_ = 0;
}

// args may hold at most protocol::kMaxArgumentWords words, since the copy checks nothing. Words of
// the record beyond count are left over from earlier calls.
void TraceFile::append(FileWork& work, uint16_t number, std::span<const uint16_t> args) {
  if (!open_) return;
  TraceRecord& record = buffer_[buffered_++];
  record.number = number;
  record.count = static_cast<uint16_t>(args.size());
  std::copy(args.begin(), args.end(), record.args.begin());
  if (buffered_ == kBuffered) flush(work);
}

void TraceFile::print(FileWork& work, keys::Sink& out) {
  if (!open_) return;
  // The reads below reuse buffer_, so waiting records must reach the file first or they would be
  // overwritten.
  flush(work);
  dos::Regs r;
  r.ax = 0x4200;
  r.bx = handle_;
  own_call(work, r);
  for (;;) {
    r = dos::Regs{};
    r.ax = 0x3F00;
    r.bx = handle_;
    r.cx = static_cast<uint16_t>(kBuffered * sizeof(TraceRecord));
    r.dx = dos::offset_of(buffer_.data());
    r = own_call(work, r);
    if (r.carry || r.ax == 0) break;
    const uint16_t count = static_cast<uint16_t>(r.ax / sizeof(TraceRecord));
    for (uint16_t i = 0; i < count; ++i) {
      const TraceRecord& record = buffer_[i];
      write_trace_line(out, record.number,
                       {record.args.data(), std::min<size_t>(record.count, record.args.size())});
    }
  }
  // Back to the end of the file, so that the next flush adds to the trace.
  r = dos::Regs{};
  r.ax = 0x4202;
  r.bx = handle_;
  own_call(work, r);
}

void TraceFile::remove(FileWork& work) {
  if (!open_) return;
  dos::Regs r;
  r.ax = 0x3E00;
  r.bx = handle_;
  own_call(work, r);
  r = dos::Regs{};
  r.ax = 0x4100;
  r.dx = dos::offset_of(path_.data());
  // Deleting goes by name, not by handle, so it needs no switch of PSP.
  work.call(r);
  open_ = false;
}

// Needs a block of nonzero size and a count no larger than it. In a block of 100 bytes, 4 bytes at
// 98 go to 98 and 99, then to 0 and 1.
void PlayedRing::put(uint32_t at, const uint8_t* bytes, uint32_t count) {
  const dos::FarBlock& block = state_.block;
  at %= block.size;
  const uint32_t first = std::min(count, block.size - at);
  dos::far_put(block, at, bytes, first);
  if (first < count) dos::far_put(block, 0, bytes + first, count - first);
}

void PlayedRing::get(uint32_t at, uint8_t* bytes, uint32_t count) const {
  const dos::FarBlock& block = state_.block;
  at %= block.size;
  const uint32_t first = std::min(count, block.size - at);
  dos::far_get(block, at, bytes, first);
  if (first < count) dos::far_get(block, 0, bytes + first, count - first);
}

uint32_t PlayedRing::record_size(uint32_t at) const {
  uint8_t header[kHeader];
  get(at, header, kHeader);
  return kHeader + (header[2] | uint32_t{header[3]} << 8);
}

void PlayedRing::append(int slot, const MacroStore* store, machine::PlayedKind kind) {
  const uint32_t length = store == nullptr ? 0 : store->slot(slot).length;
  const uint32_t size = kHeader + length;
  State& s = state_;
  if (s.block.size == 0 || size > s.block.size) return;
  while (s.block.size - s.used < size) {
    const uint32_t oldest = record_size(s.first);
    s.first = (s.first + oldest) % s.block.size;
    s.used -= oldest;
    --s.count;
  }
  uint32_t at = s.first + s.used;
  const auto marked = static_cast<uint16_t>(slot | static_cast<unsigned>(kind) << kKindShift);
  const uint8_t header[kHeader] = {static_cast<uint8_t>(marked), static_cast<uint8_t>(marked >> 8),
                                   static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  put(at, header, kHeader);
  at += kHeader;
  uint8_t chunk[256];
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min<uint32_t>(sizeof chunk, length - done);
    store->read_body(slot, done, {chunk, n});
    put(at + done, chunk, n);
    done += n;
  }
  s.used += size;
  ++s.count;
}

void PlayedRing::print_hex(keys::Sink& out, uint32_t at, uint32_t length) const {
  uint8_t chunk[256];
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = std::min<uint32_t>(sizeof chunk, length - done);
    get(at + done, chunk, n);
    write_hex_bytes(out, {chunk, n});
    done += n;
  }
}

void PlayedRing::print(keys::Sink& out, BodyForm form, std::span<uint8_t> scratch) const {
  uint32_t at = state_.first;
  for (uint32_t i = 0; i < state_.count; ++i) {
    uint8_t header[kHeader];
    get(at, header, kHeader);
    const auto marked = static_cast<uint16_t>(header[0] | header[1] << 8);
    const auto kind = static_cast<machine::PlayedKind>(marked >> kKindShift);
    const uint32_t length = header[2] | uint32_t{header[3]} << 8;
    out.write(machine::played_mark(kind));
    keys::write_decimal(out, marked & kSlotMask);
    if (kind == machine::PlayedKind::kDropped) {
      out.put('\n');
      at += kHeader;
      continue;
    }
    out.put(' ');
    if (form == BodyForm::kHex || length > scratch.size()) {
      print_hex(out, at + kHeader, length);
    } else {
      get(at + kHeader, scratch.data(), length);
      write_played_body(out, scratch.first(length));
    }
    out.put('\n');
    at += kHeader + length;
  }
}

void DosLog::record_call(uint16_t number, std::span<const uint16_t> args) {
  trace_.append(work_, number, args);
}

void DosLog::record_hot_key_run(int slot, const MacroStore& store) {
  played_.append(slot, &store, machine::PlayedKind::kHotKey);
}

void DosLog::record_dropped_run(int slot) {
  played_.append(slot, nullptr, machine::PlayedKind::kDropped);
}

void DosLog::record_run(int slot, const MacroStore& store) {
  played_.append(slot, &store, machine::PlayedKind::kMacroRun);
}

}  // namespace halyard::dos_resident
