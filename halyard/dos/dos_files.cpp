#include "halyard/dos/dos_files.h"

#include <algorithm>

#include "host/dos/dos_host.h"
#include "protocol/failure.h"
#include "protocol/status.h"

namespace halyard::dos_resident {
namespace {

constexpr uint8_t kBlockTag[4] = {'h', 'y', 'D', 'b'};
static_assert((kBlockTag[0] | kBlockTag[1] << 8 | kBlockTag[2] << 16 |
               uint32_t{kBlockTag[3]} << 24) == HALYARD_QUICK_BLOCK_TAG);
constexpr uint16_t kDosAccessDenied = 5;
// The longest name DOS takes, its terminator included.
constexpr uint16_t kNameCapacity = 128;

constexpr uint8_t kRead = 0x3F;
constexpr uint8_t kWrite = 0x40;

uint16_t status_of(const dos::Regs& r, protocol::Direction direction) {
  return r.carry ? status_for_dos_code(r.ax, direction) : uint16_t{protocol::kOk};
}

// The client's name as DOS takes it; 2 for one holding a NUL, which no DOS
// name can, and 3 for one too long for DOS.
uint16_t name_at(const ClientSegment& segment, uint16_t offset, uint16_t length,
                 std::array<char, kNameCapacity>& name) {
  // The longest name accepted is 127 bytes, which leaves name[127] for the terminator.
  if (length >= kNameCapacity) return protocol::kPathNotFound;
  segment.read(offset, {reinterpret_cast<uint8_t*>(name.data()), length});
  if (std::find(name.begin(), name.begin() + length, '\0') != name.begin() + length)
    return protocol::kFileNotFound;
  name[length] = '\0';
  return protocol::kOk;
}

// A copy of count bytes (at most a buffer's) inside the client's segment.
// From the read-ahead buffer in the client's segment to its destination
// there, in one far copy; a destination that overlaps the buffer from
// above goes through the stack.
void copy_within(ClientSegment& segment, uint16_t to, uint16_t from, uint16_t count) {
  if (to > from && to < uint32_t{from} + count) {
    uint8_t bytes[kBlockBufferSize];
    segment.read(from, {bytes, count});
    segment.write(to, {bytes, count});
    return;
  }
  // Both ranges lie in the segment, checked by the core and the block.
  dos::move_within(segment.paragraph(), to, from, count);
}

}  // namespace

uint16_t status_for_dos_code(uint16_t code, protocol::Direction direction) {
  return protocol::status_for(host::dos_host::error_for_code(code), direction);
}

// Installing on demand means that work which never reaches DOS, such as a write that fits in the
// buffer, leaves the handler alone.
dos::Regs FileWork::call(dos::Regs regs) {
  if (!installed_) {
    dos::install_critical_error_handler();
    installed_ = true;
  }
  return dos::call(regs);
}

void FileWork::put_back() {
  dos::restore_critical_error_handler();
  installed_ = false;
}

// Moves count bytes between the file and [offset, offset + count) of the
// client's segment; a write that DOS cuts short is a full disk.
uint16_t DosFile::transfer(uint8_t function, uint16_t offset, uint16_t count, uint16_t& done) {
  dos::Regs r;
  r.ax = static_cast<uint16_t>(function << 8);
  r.bx = handle;
  r.cx = count;
  r.dx = offset;
  r.ds = segment;
  r = work->call(r);
  done = r.carry ? 0 : r.ax;
  if (r.carry)
    return status_of(
        r, function == kWrite ? protocol::Direction::kWriting : protocol::Direction::kReading);
  if (function == kWrite && done < count) return protocol::kDiskFull;
  return protocol::kOk;
}

uint16_t DosFile::move(uint16_t function, int32_t distance, uint32_t* position) {
  const auto bits = static_cast<uint32_t>(distance);
  dos::Regs r;
  r.ax = function;
  r.bx = handle;
  r.cx = static_cast<uint16_t>(bits >> 16);
  r.dx = static_cast<uint16_t>(bits);
  r = work->call(r);
  if (!r.carry && position != nullptr) *position = uint32_t{r.dx} << 16 | r.ax;
  return status_of(r, protocol::Direction::kReading);
}

uint16_t DosFile::flush() {
  if (pending == 0) return protocol::kOk;
  // What failed to reach the file is dropped: the failure is answered once.
  const uint16_t count = pending;
  pending = 0;
  uint16_t done = 0;
  return transfer(kWrite, buffer(), count, done);
}

// Puts DOS's position back where the client's is.
uint16_t DosFile::drop_read_ahead() {
  if (read_ahead() == 0) return protocol::kOk;
  const uint16_t status = move(0x4201, -int32_t{read_ahead()}, nullptr);
  // If the move fails the read-ahead stays, since DOS's position still lies beyond it.
  if (status == protocol::kOk) begin = end = 0;
  return status;
}

// Returns kOk with done below count at the end of the file. When a later DOS read fails, done
// still counts the bytes already delivered.
uint16_t DosFile::read(ClientSegment& client, uint16_t offset, uint16_t count, uint16_t& done) {
  done = 0;
  // Pending writes come before the position being read and occupy the buffer that a small read
  // would fill.
  if (uint16_t status = flush(); status != protocol::kOk) return status;
  while (done < count) {
    if (read_ahead() == 0) {
      const uint16_t left = static_cast<uint16_t>(count - done);
      uint16_t got = 0;
      // A large read skips the buffer; a small one fills it.
      const bool direct = left >= kBlockBufferSize;
      const uint16_t status = direct
                                  ? transfer(kRead, static_cast<uint16_t>(offset + done), left, got)
                                  : transfer(kRead, buffer(), kBlockBufferSize, got);
      if (status != protocol::kOk) return status;
      if (got == 0) break;
      if (direct) {
        done = static_cast<uint16_t>(done + got);
        continue;
      }
      begin = 0;
      end = got;
    }
    // Takes what the buffer has and lets the loop refill it: for 10 bytes with 4 unread, it copies
    // 4, reads again and copies the other 6.
    const auto n = std::min<uint16_t>(static_cast<uint16_t>(count - done), read_ahead());
    copy_within(client, static_cast<uint16_t>(offset + done),
                static_cast<uint16_t>(buffer() + begin), n);
    begin = static_cast<uint16_t>(begin + n);
    done = static_cast<uint16_t>(done + n);
  }
  return protocol::kOk;
}

// A small write answers kOk once it is in the buffer; a disk error then shows up in whichever
// later call flushes it.
uint16_t DosFile::write(const ClientSegment& client, uint16_t offset, uint16_t count) {
  if (!writable) return protocol::kAccessDenied;
  if (uint16_t status = drop_read_ahead(); status != protocol::kOk) return status;
  uint16_t done = 0;
  if (count == 0) {
    // DOS cuts the file at its position; what is pending lies before it.
    if (uint16_t status = flush(); status != protocol::kOk) return status;
    return transfer(kWrite, 0, 0, done);
  }
  if (pending + count > kBlockBufferSize) {
    if (uint16_t status = flush(); status != protocol::kOk) return status;
  }
  // Nothing is pending here: any pending byte plus a count this large exceeds the buffer and was
  // flushed above. Writing directly therefore keeps the bytes in order.
  if (count >= kBlockBufferSize) return transfer(kWrite, offset, count, done);
  uint8_t bytes[kBlockBufferSize];
  client.read(offset, {bytes, count});
  dos::far_put(dos::FarBlock{segment, protocol::kSegmentSize},
               static_cast<uint32_t>(buffer()) + pending, bytes, count);
  pending = static_cast<uint16_t>(pending + count);
  return protocol::kOk;
}

uint16_t DosFile::seek(uint16_t origin, int32_t offset) {
  if (origin > 2) return protocol::kNoSuchService;
  if (uint16_t status = flush(); status != protocol::kOk) return status;
  // DOS's position stands read_ahead() bytes beyond the client's.
  if (origin == 1) offset -= read_ahead();
  // The origin becomes the low byte: 0 counts from the start, 1 from the current position, 2 from
  // the end. With 200 bytes unread, a seek of +50 from the current position asks DOS for -150.
  const uint16_t status = move(static_cast<uint16_t>(0x4200 | origin), offset, nullptr);
  if (status == protocol::kOk) begin = end = 0;
  return status;
}

uint16_t DosFile::tell(uint32_t& position) {
  if (uint16_t status = flush(); status != protocol::kOk) return status;
  uint32_t at = 0;
  if (uint16_t status = move(0x4201, 0, &at); status != protocol::kOk) return status;
  // With DOS at 1000 and 200 bytes unread, the client stands at 800. The buffer is kept, so asking
  // costs no reread.
  position = at - read_ahead();
  return protocol::kOk;
}

uint16_t DosFile::close() {
  uint16_t status = flush();
  dos::Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  r = work->call(r);
  if (status == protocol::kOk) status = status_of(r, protocol::Direction::kWriting);
  serial = 0;
  return status;
}

uint16_t DosFiles::open(uint32_t client, ClientSegment& segment, Opening how, uint16_t block,
                        uint16_t name, uint16_t length) {
  std::array<char, kNameCapacity> path;
  if (uint16_t status = name_at(segment, name, length, path); status != protocol::kOk)
    return status;
  DosFile* file = nullptr;
  for (DosFile& f : files_)
    if (file == nullptr && f.serial == 0) file = &f;
  if (file == nullptr) return protocol::kTooManyOpenFiles;
  dos::Regs r;
  r.dx = dos::offset_of(path.data());
  r.ax = how == Opening::kNew ? 0x5B00 : how == Opening::kEmptied ? 0x3C00 : 0x3D02;
  dos::Regs opened = work_.call(r);
  bool writable = true;
  if (how == Opening::kExisting && opened.carry && opened.ax == kDosAccessDenied) {
    // An existing file that may not be written is read only.
    r.ax = 0x3D00;
    opened = work_.call(r);
    writable = false;
  }
  if (opened.carry) return status_of(opened, protocol::Direction::kReading);
  if (++next_serial_ == 0) ++next_serial_;
  *file = DosFile{};
  file->work = &work_;
  file->serial = next_serial_;
  file->client = client;
  file->segment = segment.paragraph();
  file->block = block;
  file->handle = opened.ax;
  file->writable = writable;
  uint8_t identity[kBlockBufferAt] = {};
  std::copy(std::begin(kBlockTag), std::end(kBlockTag), identity);
  for (int i = 0; i < 4; ++i)
    identity[kBlockSerialAt + i] = static_cast<uint8_t>(file->serial >> 8 * i);
  identity[kBlockHandleAt] = static_cast<uint8_t>(file->handle);
  identity[kBlockHandleAt + 1] = static_cast<uint8_t>(file->handle >> 8);
  segment.write(block, identity);
  return protocol::kOk;
}

// The client's file that the block names. Its identification is read once:
// the client may change its segment at any time.
DosFile* DosFiles::file_of(uint32_t client, const ClientSegment& segment, uint16_t block) {
  // The tag and the serial in one far copy.
  static_assert(kBlockSerialAt == sizeof kBlockTag);
  uint8_t id[kBlockSerialAt + 4];
  segment.read(block, id);
  if (!std::equal(std::begin(kBlockTag), std::end(kBlockTag), id)) return nullptr;
  const uint32_t serial =
      id[4] | uint32_t{id[5]} << 8 | uint32_t{id[6]} << 16 | uint32_t{id[7]} << 24;
  const auto names = [&](const DosFile& f) {
    return serial != 0 && f.serial == serial && f.client == client && f.block == block &&
           f.segment == segment.paragraph();
  };
  if (names(*last_)) return last_;
  for (DosFile& f : files_)
    if (names(f)) return last_ = &f;
  return nullptr;
}

BackendFile* DosFiles::find(uint32_t client, const ClientSegment& segment, uint16_t block) {
  return file_of(client, segment, block);
}

uint16_t DosFiles::close(uint32_t client, const ClientSegment& segment, uint16_t block) {
  DosFile* file = file_of(client, segment, block);
  return file == nullptr ? uint16_t{protocol::kInvalidHandle} : file->close();
}

uint16_t DosFiles::remove(uint32_t, const ClientSegment& segment, uint16_t name, uint16_t length) {
  std::array<char, kNameCapacity> path;
  if (uint16_t status = name_at(segment, name, length, path); status != protocol::kOk)
    return status;
  dos::Regs r;
  r.ax = 0x4100;
  r.dx = dos::offset_of(path.data());
  return status_of(work_.call(r), protocol::Direction::kWriting);
}

void DosFiles::release(uint32_t client) {
  // A zero serial makes the slot free for open() and invisible to file_of(); no DOS call is made
  // here.
  for (DosFile& f : files_)
    if (f.client == client) f.serial = 0;
}

}  // namespace halyard::dos_resident
