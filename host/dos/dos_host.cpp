/*
 * Turns host requests into DOS calls: a register set is filled in, dos::call() runs it, and a set
 * carry flag on return becomes a status with both the shared error and DOS's own code. Reads and
 * writes of files pass through transfer(), and block_transfer() feeds it one far-addressed piece
 * at a time for memory outside the data segment. A replacement file goes from create_replacement()
 * to either commit_replacement() or discard_replacement(), and a slot in replacements_ carries its
 * temporary name between them. Lookups by name share one static find_data buffer.
 */
#include "host/dos/dos_host.h"

#include <string_view>

namespace host::dos_host {
namespace {

constexpr uint16_t kStdin = 0;
constexpr uint16_t kStdout = 1;

constexpr uint16_t kDiskFull = 39;  // the code of a write DOS cut short
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kInvalidData = 13;
constexpr uint16_t kOutOfMemory = 8;

// Device information from IOCTL AX=4400h.
constexpr uint16_t kIsDevice = 0x80;
constexpr uint16_t kIsConsoleInput = 0x01;

// Find-first: hidden, system and directory entries too.
constexpr uint16_t kFindAll = 0x16;
constexpr uint8_t kDirectoryAttribute = 0x10;

// The disk transfer area that find-first fills.
struct [[gnu::packed]] FindData {
  uint8_t reserved[21];
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];
};
// DOS lays the fields out without gaps: 21 + 1 + 2 + 2 + 4 + 13 = 43 bytes. That puts size at
// offset 26, which is not a multiple of four, so without packing the compiler could pad the struct
// and the fields would be read from the wrong places.
static_assert(sizeof(FindData) == 43);

FindData find_data;

// AX is an error code when carry is set and an ordinary result otherwise, so carry has to be
// tested before AX is interpreted.
Status status_of(const dos::Regs& r) {
  if (!r.carry) return {};
  return fail(error_for_code(r.ax), r.ax);
}

dos::Regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  dos::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  return dos::call(r);
}

uint16_t handle_of(File file) {
  return static_cast<uint16_t>(file);
}

// Must pass before handle_of() is used: the cast there keeps 16 bits, so kNoFile (-1) would reach
// DOS as handle FFFFh.
bool valid(File file) {
  return file >= 0 && file <= 0xFFFF;
}

// Moves count bytes between a file and DS:DX (DS 0: the data segment),
// in pieces a single DOS call takes. A write that DOS cuts short is a full
// disk.
Result<size_t> transfer(uint8_t function, File file, uint16_t segment, uint16_t offset,
                        size_t count) {
  size_t done = 0;
  // A count of 0 makes no DOS call at all. This matters for writes, because function 40h with CX =
  // 0 cuts the file off at its current position.
  while (done < count) {
    const size_t left = count - done;
    const auto piece = static_cast<uint16_t>(left < dos::kFarPiece ? left : dos::kFarPiece);
    dos::Regs r;
    r.ax = static_cast<uint16_t>(function << 8);
    r.bx = handle_of(file);
    r.cx = piece;
    r.dx = static_cast<uint16_t>(offset + done);
    r.ds = segment;
    r = dos::call(r);
    // The count returned with an error covers the pieces finished before it, not the one that
    // failed.
    if (r.carry) return {done, status_of(r)};
    done += r.ax;
    // For a read, fewer bytes than asked for is no error: it is the end of the file, or a device
    // that gave what it had. The loop stops there and the caller sees the short count.
    if (r.ax < piece) {
      if (function == 0x40) return {done, fail(Error::kNoSpace, kDiskFull)};
      break;
    }
  }
  return {done, {}};
}

bool has_wildcard(const char* name) {
  for (const char* p = name; *p != '\0'; ++p)
    if (*p == '?' || *p == '*') return true;
  return false;
}

// A failed query gives 0, which has no device bit, so a bad handle counts as no console.
uint16_t device_info(uint16_t handle) {
  dos::Regs r = call(0x4400, handle);
  return r.carry ? 0 : r.dx;
}

bool is_console_input(uint16_t handle) {
  const uint16_t info = device_info(handle);
  // Both bits are needed. For a disk file the low bits hold the drive number, so a file on drive
  // B: (number 1) also has bit 0 set.
  return (info & kIsDevice) != 0 && (info & kIsConsoleInput) != 0;
}

dos::FarBlock far_block(Block block) {
  return dos::FarBlock{static_cast<uint16_t>(block.id), block.size};
}

Result<size_t> block_transfer(uint8_t function, File file, Block block, uint32_t offset,
                              uint32_t count) {
  size_t done = 0;
  while (done < count) {
    const uint32_t left = count - static_cast<uint32_t>(done);
    const uint32_t piece = left < dos::kFarPiece ? left : dos::kFarPiece;
    // The address is worked out afresh for each piece, since a block may be longer than a 16-bit
    // offset can reach from one segment.
    const dos::FarAddress at =
        dos::far_address(far_block(block), offset + static_cast<uint32_t>(done), piece);
    Result<size_t> r = transfer(function, file, at.segment, at.offset, piece);
    // Added before the status is looked at, so that bytes moved by a piece that then failed still
    // count.
    done += r.value;
    if (!r.ok()) return {done, r.status};
    if (r.value < piece) break;
  }
  return {done, {}};
}

}  // namespace

Error error_for_code(uint16_t code) {
  switch (code) {
    case 0:
      return Error::kNone;
    case 2:
    case kNoMoreFiles:
      return Error::kNotFound;
    case 3:
    case 15:  // invalid drive
      return Error::kPathNotFound;
    case 4:
      return Error::kTooManyOpen;
    case 5:
    case 19:  // write-protected disk
    case 32:  // sharing violation
    case 33:  // lock violation
      return Error::kAccessDenied;
    case 8:
      return Error::kNoMemory;
    case 6:
      return Error::kBadHandle;
    case 9:
      return Error::kBadPointer;
    case 1:
    case 12:
    case 13:
      return Error::kInvalid;
    case 21:  // drive not ready
    case 23:  // data error
    case 25:  // seek error
    case 27:  // sector not found
    case 29:  // write fault
    case 30:  // read fault
    case 31:  // general failure
      return Error::kIo;
    case kDiskFull:
      return Error::kNoSpace;
    case 80:
      return Error::kExists;
    default:
      return Error::kOther;
  }
}

bool replacement_name(const char* name, std::array<char, 13>& out) {
  std::string_view whole(name);
  // The colon counts as a separator too, so "C:WEEKLY.APT" gives "WEEKLY" just as a name with a
  // backslash does.
  const size_t cut = whole.find_last_of("\\:");
  std::string_view last = cut == std::string_view::npos ? whole : whole.substr(cut + 1);
  const size_t dot = last.find('.');
  std::string_view base = dot == std::string_view::npos ? last : last.substr(0, dot);
  constexpr std::string_view kExtension = ".$$$";
  // Eight characters, the four of the extension and the NUL fill the 13 bytes of out exactly. An
  // empty base, as from "C:\X\" or ".APT", is refused as well.
  if (base.empty() || base.size() > 8) return false;
  size_t n = 0;
  for (char c : base) out[n++] = c;
  for (char c : kExtension) out[n++] = c;
  out[n] = '\0';
  return true;
}

Result<size_t> DosHost::console_write(const void* bytes, size_t count) {
  static constexpr char kLineEnd[] = "\r\n";
  const auto* text = static_cast<const char*>(bytes);
  size_t start = 0;
  // The loop runs one step past the last byte to write the text after the final newline. For
  // "a\nb" it writes "a" and a line end at i = 1, then "b" at i = 3 with no line end.
  for (size_t i = 0; i <= count; ++i) {
    if (i < count && text[i] != '\n') continue;
    Result<size_t> r = transfer(0x40, kStdout, 0, dos::offset_of(text + start), i - start);
    if (!r.ok()) return {start + r.value, r.status};
    if (i < count) {
      r = transfer(0x40, kStdout, 0, dos::offset_of(kLineEnd), 2);
      // The newline at i does not count as written when its CR LF fails, so the caller's count
      // stays in terms of its own bytes, not of the longer output.
      if (!r.ok()) return {i, r.status};
    }
    start = i + 1;
  }
  return {count, {}};
}

Result<size_t> DosHost::console_read(void* bytes, size_t count) {
  if (count == 0) return {0, {}};
  // One call: at the console DOS edits a line and gives it with its CR LF.
  dos::Regs r = call(0x3F00, kStdin, static_cast<uint16_t>(count < 0xFFFF ? count : 0xFFFF),
                     dos::offset_of(bytes));
  if (r.carry) return {0, status_of(r)};
  return {r.ax, {}};
}

int DosHost::read_key() {
  // Function 08h waits for a key and does not echo it. When input is redirected, a plain one-byte
  // read is used instead, because it can report the end of input.
  if (is_console_input(kStdin)) return call(0x0800).ax & 0xFF;
  uint8_t c = 0;
  Result<size_t> r = transfer(0x3F, kStdin, 0, dos::offset_of(&c), 1);
  if (!r.ok() || r.value == 0) return -1;
  return c;
}

bool DosHost::console_is_terminal() {
  return is_console_input(kStdin);
}

Result<File> DosHost::open(const char* name, Open mode) {
  dos::Regs r;
  switch (mode) {
    case Open::kRead:
      r = call(0x3D00, 0, 0, dos::offset_of(name));
      break;
    case Open::kReadWrite:
      r = call(0x3D02, 0, 0, dos::offset_of(name));
      break;
    case Open::kWrite:
      r = call(0x3D01, 0, 0, dos::offset_of(name));
      break;
    case Open::kCreate:
      // CX = 0 asks for a file with no special attributes. Function 3Ch empties an existing file,
      // while 5Bh below fails with code 80, which becomes kExists.
      r = call(0x3C00, 0, 0, dos::offset_of(name));
      break;
    case Open::kCreateNew:
      r = call(0x5B00, 0, 0, dos::offset_of(name));
      break;
  }
  if (r.carry) return {kNoFile, status_of(r)};
  return {static_cast<File>(r.ax), {}};
}

Result<size_t> DosHost::read(File file, void* bytes, size_t count) {
  if (!valid(file)) return {0, fail(Error::kInvalid, kInvalidHandle)};
  return transfer(0x3F, file, 0, dos::offset_of(bytes), count);
}

Result<size_t> DosHost::write(File file, const void* bytes, size_t count) {
  if (!valid(file)) return {0, fail(Error::kInvalid, kInvalidHandle)};
  return transfer(0x40, file, 0, dos::offset_of(bytes), count);
}

Result<int64_t> DosHost::seek(File file, int64_t offset, Origin origin) {
  if (!valid(file)) return {0, fail(Error::kInvalid, kInvalidHandle)};
  // DOS takes a signed 32-bit distance in CX:DX. A distance of -1 becomes FFFFFFFFh and goes out
  // as CX = FFFFh, DX = FFFFh.
  if (offset < INT32_MIN || offset > INT32_MAX) return {0, fail(Error::kInvalid, kInvalidData)};
  const auto distance = static_cast<uint32_t>(static_cast<int32_t>(offset));
  const uint16_t function = origin == Origin::kStart ? 0x4200
                            : origin == Origin::kEnd ? 0x4202
                                                     : 0x4201;
  dos::Regs r = call(function, handle_of(file), static_cast<uint16_t>(distance >> 16),
                     static_cast<uint16_t>(distance));
  if (r.carry) return {0, status_of(r)};
  // The new position in DX:AX is joined as unsigned, so one past 2 GiB does not come back
  // negative.
  return {static_cast<int64_t>((uint32_t{r.dx} << 16) | r.ax), {}};
}

Status DosHost::close(File file) {
  if (!valid(file)) return fail(Error::kInvalid, kInvalidHandle);
  return status_of(call(0x3E00, handle_of(file)));
}

Status DosHost::remove(const char* name) {
  return status_of(call(0x4100, 0, 0, dos::offset_of(name)));
}

Result<FileInfo> DosHost::info(const char* name) {
  // Find-first would expand a pattern and describe some matching file, so a name with a wildcard
  // is reported as not found.
  if (has_wildcard(name)) return {{}, fail(Error::kNotFound, kFileNotFound)};
  // Find-first writes its answer to the current transfer area, so that area is set to find_data
  // before each search.
  call(0x1A00, 0, 0, dos::offset_of(&find_data));
  dos::Regs r = call(0x4E00, 0, kFindAll, dos::offset_of(name));
  if (r.carry) return {{}, status_of(r)};
  FileInfo info;
  info.size = find_data.size;
  // Date over time: the packed words compare as the moments do.
  info.mtime = (int64_t{find_data.date} << 16) | find_data.time;
  info.is_directory = (find_data.attribute & kDirectoryAttribute) != 0;
  return {info, {}};
}

Result<FileInfo> DosHost::info(File file) {
  Result<int64_t> here = seek(file, 0, Origin::kCurrent);
  if (!here.ok()) return {{}, here.status};
  Result<int64_t> end = seek(file, 0, Origin::kEnd);
  // The old position is restored before either result is checked, so that a failed seek to the end
  // does not leave the file moved.
  Result<int64_t> back = seek(file, here.value, Origin::kStart);
  if (!end.ok()) return {{}, end.status};
  if (!back.ok()) return {{}, back.status};
  dos::Regs stamp = call(0x5700, handle_of(file));
  if (stamp.carry) return {{}, status_of(stamp)};
  FileInfo info;
  info.size = end.value;
  info.mtime = (int64_t{stamp.dx} << 16) | stamp.cx;
  return {info, {}};
}

DosHost::Replacement* DosHost::find_replacement(File file) {
  for (Replacement& r : replacements_)
    if (r.file == file && file != kNoFile) return &r;
  return nullptr;
}

Result<File> DosHost::create_replacement(const char* name) {
  Replacement* slot = nullptr;
  for (Replacement& r : replacements_)
    if (slot == nullptr && r.file == kNoFile) slot = &r;
  // Each open replacement holds a slot until it is committed or discarded, so a fifth one at the
  // same time is refused.
  if (slot == nullptr) return {kNoFile, fail(Error::kTooManyOpen, 4)};
  if (!replacement_name(name, slot->name)) return {kNoFile, fail(Error::kPathNotFound, 3)};
  // The file that will be replaced must be writable.
  Result<File> check = open(name, Open::kWrite);
  if (check.ok()) {
    (void)close(check.value);
  } else if (check.status.error != Error::kNotFound) {
    // A missing file is fine, as there is nothing to replace yet. Other errors, such as a
    // read-only file, stop here before anything is created.
    return {kNoFile, check.status};
  }
  Result<File> made = open(slot->name.data(), Open::kCreate);
  // The slot is taken only once the file exists; after a failure it still holds kNoFile and
  // remains free.
  if (made.ok()) slot->file = made.value;
  return made;
}

Status DosHost::commit_replacement(File file, const char* name) {
  Replacement* slot = find_replacement(file);
  if (slot == nullptr) return fail(Error::kInvalid, kInvalidHandle);
  // Frees the slot whatever happens next. Its name stays in place and is still used below for the
  // rename or the clean-up.
  slot->file = kNoFile;
  Status closed = close(file);
  // The earlier file is deleted only after the new one has closed without error. It has to go
  // first, because the DOS rename refuses a target that exists.
  Status removed = closed.ok() ? remove(name) : closed;
  if (removed.error == Error::kNotFound) removed = {};
  Status renamed = removed;
  if (removed.ok()) {
    dos::Regs r;
    r.ax = 0x5600;
    r.dx = dos::offset_of(slot->name.data());
    r.di = dos::offset_of(name);
    renamed = status_of(dos::call(r));
  }
  // Once the earlier file is gone the new one is all there is: it stays,
  // under its own name, rather than leave neither.
  if (!removed.ok()) (void)remove(slot->name.data());
  return renamed;
}

void DosHost::discard_replacement(File file, const char* /*name*/) {
  Replacement* slot = find_replacement(file);
  if (slot == nullptr) return;
  // The slot is freed first, then the file is closed before its deletion by the name kept in the
  // slot.
  slot->file = kNoFile;
  (void)close(file);
  (void)remove(slot->name.data());
}

Result<Block> DosHost::allocate(uint32_t size) {
  // Rounded up without passing 32 bits.
  const uint32_t paragraphs = size / 16 + ((size & 15) != 0 ? 1 : 0);
  // Checked before the cast to 16 bits: 100000h bytes are 10000h paragraphs, which would be cut to
  // 0. The largest request that passes is FFFFh paragraphs, or 1,048,560 bytes.
  if (paragraphs > 0xFFFF) return {{}, fail(Error::kNoMemory, kOutOfMemory)};
  // A size of 0 still takes one paragraph, so the block has a real segment as its id and can be
  // released like others.
  dos::Regs r = call(0x4800, static_cast<uint16_t>(paragraphs == 0 ? 1 : paragraphs));
  if (r.carry) return {{}, status_of(r)};
  Block block{r.ax, size};
  // DOS does not clear the memory it gives out, while the interface promises a zero-filled block.
  dos::far_fill(far_block(block), 0, 0, size);
  return {block, {}};
}

void DosHost::release(Block block) {
  // Id 0 is that of a default Block, such as the one a failed allocate() returns, so releasing it
  // does nothing.
  if (block.id == 0) return;
  dos::Regs r;
  r.ax = 0x4900;
  r.es = static_cast<uint16_t>(block.id);
  dos::call(r);
}

void DosHost::block_get(Block block, uint32_t offset, void* bytes, size_t count) {
  dos::far_get(far_block(block), offset, bytes, count);
}

void DosHost::block_put(Block block, uint32_t offset, const void* bytes, size_t count) {
  dos::far_put(far_block(block), offset, bytes, count);
}

Result<size_t> DosHost::read_block(File file, Block block, uint32_t offset, uint32_t count) {
  if (!valid(file)) return {0, fail(Error::kInvalid, kInvalidHandle)};
  return block_transfer(0x3F, file, block, offset, count);
}

Result<size_t> DosHost::write_block(File file, Block block, uint32_t offset, uint32_t count) {
  if (!valid(file)) return {0, fail(Error::kInvalid, kInvalidHandle)};
  return block_transfer(0x40, file, block, offset, count);
}

}  // namespace host::dos_host

namespace host {

// Each call returns the same object, so callers share one table of replacements.
Host& system_host() {
  static dos_host::DosHost host;
  return host;
}

}  // namespace host
