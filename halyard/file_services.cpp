// The file services: names are looked up in the client's own directory,
// and every open file is named by a handle block that the resident fills.
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "halyard/service_call.h"
#include "halyard/status.h"

namespace halyard::detail {
namespace {

// Handle block: tag, the file's serial, the session's number; zeros after.
constexpr uint8_t kBlockTag[4] = {'h', 'y', 'F', 'b'};
constexpr uint16_t kSerialAt = 4;
constexpr uint16_t kSessionAt = 12;

enum class Opening { kExisting, kNew, kEmptied };

void put_bytes(binding::Segment& segment, uint16_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i)
    segment.set_byte(static_cast<uint16_t>(at + i), static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t get_bytes(const binding::Segment& segment, uint16_t at, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i)
    value |= static_cast<uint64_t>(segment.byte(static_cast<uint16_t>(at + i))) << (8 * i);
  return value;
}

void fill_block(binding::Segment& segment, uint16_t block, uint64_t serial, uint32_t session) {
  std::memset(segment.at(block), 0, kHandleBlockSize);
  std::memcpy(segment.at(block), kBlockTag, sizeof kBlockTag);
  put_bytes(segment, static_cast<uint16_t>(block + kSerialAt), serial, 8);
  put_bytes(segment, static_cast<uint16_t>(block + kSessionAt), session, 4);
}

bool writing_refused(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// Opens read-write; an existing file that may not be written is opened for
// reading only.
host::posix::SysResult open_path(Call& call, const std::string& path, Opening how, bool& writable) {
  host::posix::Os& host = call.core.host;
  const int dir = call.session.directory_fd;
  // Non-blocking, so a FIFO or device with nothing to give answers at once
  // instead of holding every client up; regular files do not notice.
  constexpr int kBase = O_RDWR | O_NOCTTY | O_NONBLOCK;
  writable = true;
  if (how == Opening::kNew) return host.open(dir, path.c_str(), kBase | O_CREAT | O_EXCL, 0666);
  if (how == Opening::kEmptied)
    return host.open(dir, path.c_str(), kBase | O_CREAT | O_TRUNC, 0666);
  host::posix::SysResult r = host.open(dir, path.c_str(), kBase, 0);
  if (r.ok() || !writing_refused(r.error)) return r;
  writable = false;
  return host.open(dir, path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK, 0);
}

// The name at (offset, length) as a host path; false when it holds a NUL,
// which no host name can.
bool name_at(const Call& call, uint16_t offset, uint16_t length, std::string& path) {
  path.assign(reinterpret_cast<const char*>(call.segment.at(offset)), length);
  return path.find('\0') == std::string::npos;
}

uint16_t open_file(Call& call, Opening how) {
  const uint16_t block = call.arg[0], name = call.arg[1], length = call.arg[2];
  if (!block_fits(block) || !near_fits(name, length)) return kBadPointer;
  std::string path;
  if (!name_at(call, name, length, path)) return kFileNotFound;
  bool writable = true;
  host::posix::SysResult r = open_path(call, path, how, writable);
  if (!r.ok()) return status_for_errno(r.error, Direction::kReading);
  const uint64_t serial = ++call.core.next_file;
  call.session.files.emplace(
      serial, std::make_unique<OpenFile>(call.core.host, static_cast<int>(r.value), writable));
  fill_block(call.segment, block, serial, call.session.number);
  return kOk;
}

// The serial that a block names; 0, which no file has, for a block that
// the resident did not fill. Read once: the client may change its segment
// at any time.
uint64_t serial_in(const Call& call, uint16_t block) {
  if (!block_fits(block) || std::memcmp(call.segment.at(block), kBlockTag, sizeof kBlockTag) != 0)
    return 0;
  return get_bytes(call.segment, static_cast<uint16_t>(block + kSerialAt), 8);
}

// The file that a handle block names among the session's own, or null.
OpenFile* find_file(Call& call, uint16_t block) {
  auto it = call.session.files.find(serial_in(call, block));
  return it == call.session.files.end() ? nullptr : it->second.get();
}

}  // namespace

uint16_t close_file(Call& call, uint16_t block) {
  auto it = call.session.files.find(serial_in(call, block));
  if (it == call.session.files.end()) return kInvalidHandle;
  const uint16_t status = it->second->close();
  call.session.files.erase(it);
  return status;
}

uint16_t FileOpen(Call& call) {
  return open_file(call, Opening::kExisting);
}
uint16_t FileCreateNew(Call& call) {
  return open_file(call, Opening::kNew);
}
uint16_t FileCreate(Call& call) {
  return open_file(call, Opening::kEmptied);
}

uint16_t FileRead(Call& call) {
  const uint16_t block = call.arg[0], offset = call.arg[1], segment = call.arg[2];
  const uint16_t count = call.arg[3], count_read = call.arg[4];
  if (!block_fits(block) || !far_fits(offset, segment, count) || !near_fits(count_read, 2))
    return kBadPointer;
  OpenFile* file = find_file(call, block);
  if (file == nullptr) return kInvalidHandle;
  size_t done = 0;
  const uint16_t status = file->read(call.segment.at(offset), count, done);
  call.segment.set_word(count_read, static_cast<uint16_t>(done));
  return status;
}

uint16_t FileWrite(Call& call) {
  const uint16_t block = call.arg[0], offset = call.arg[1], segment = call.arg[2];
  const uint16_t count = call.arg[3];
  if (!block_fits(block) || !far_fits(offset, segment, count)) return kBadPointer;
  OpenFile* file = find_file(call, block);
  if (file == nullptr) return kInvalidHandle;
  return file->write(call.segment.at(offset), count);
}

uint16_t FileSeek(Call& call) {
  const uint16_t block = call.arg[0], origin = call.arg[1];
  const auto offset = static_cast<int32_t>(static_cast<uint32_t>(call.arg[3]) << 16 | call.arg[2]);
  if (!block_fits(block)) return kBadPointer;
  OpenFile* file = find_file(call, block);
  if (file == nullptr) return kInvalidHandle;
  return file->seek(origin, offset);
}

uint16_t FileTell(Call& call) {
  const uint16_t block = call.arg[0], position_at = call.arg[1];
  if (!block_fits(block) || !near_fits(position_at, 4)) return kBadPointer;
  OpenFile* file = find_file(call, block);
  if (file == nullptr) return kInvalidHandle;
  int64_t position = 0;
  if (uint16_t status = file->tell(position); status != kOk) return status;
  put_bytes(call.segment, position_at, static_cast<uint64_t>(position), 4);
  return kOk;
}

uint16_t FileClose(Call& call) {
  if (!block_fits(call.arg[0])) return kBadPointer;
  return close_file(call, call.arg[0]);
}

uint16_t FileDelete(Call& call) {
  const uint16_t name = call.arg[0], length = call.arg[1];
  if (!near_fits(name, length)) return kBadPointer;
  std::string path;
  if (!name_at(call, name, length, path)) return kFileNotFound;
  host::posix::SysResult r = call.core.host.unlink(call.session.directory_fd, path.c_str());
  return r.ok() ? kOk : status_for_errno(r.error, Direction::kWriting);
}

uint16_t ErrorText(Call& call) {
  const uint16_t status = call.arg[0], buffer = call.arg[1], capacity = call.arg[2];
  const uint16_t length_at = call.arg[3];
  if (!near_fits(buffer, capacity) || !near_fits(length_at, 2)) return kBadPointer;
  const std::string text = error_text(status);
  const size_t length = std::min<size_t>(text.size(), capacity);
  std::memcpy(call.segment.at(buffer), text.data(), length);
  call.segment.set_word(length_at, static_cast<uint16_t>(length));
  return kOk;
}

}  // namespace halyard::detail
