#include "halyard/posix_files.h"

#include <fcntl.h>

#include <cstring>
#include <string>

#include "halyard/open_file.h"
#include "halyard/status.h"
#include "protocol/layout.h"
#include "protocol/status.h"

namespace halyard {

// An OpenFile that moves its bytes to and from a client's segment.
class PosixFile final : public BackendFile {
 public:
  PosixFile(host::posix::Os& os, int fd, bool writable, uint8_t* scratch)
      : file_(os, fd, writable), scratch_(scratch) {}

  uint16_t read(ClientSegment& segment, uint16_t offset, uint16_t count, uint16_t& done) override {
    size_t n = 0;
    const uint16_t status = file_.read(scratch_, count, n);
    segment.write(offset, {scratch_, n});
    done = static_cast<uint16_t>(n);
    return status;
  }
  uint16_t write(const ClientSegment& segment, uint16_t offset, uint16_t count) override {
    segment.read(offset, {scratch_, count});
    return file_.write(scratch_, count);
  }
  uint16_t seek(uint16_t origin, int32_t offset) override { return file_.seek(origin, offset); }
  uint16_t tell(uint32_t& position) override {
    int64_t at = 0;
    const uint16_t status = file_.tell(at);
    position = static_cast<uint32_t>(at);
    return status;
  }
  uint16_t close() { return file_.close(); }

 private:
  OpenFile file_;
  uint8_t* scratch_;
};

namespace {

// Handle block: tag, the file's serial, the client's number; zeros after.
constexpr uint8_t kBlockTag[4] = {'h', 'y', 'F', 'b'};
constexpr size_t kSerialAt = 4;
constexpr size_t kClientAt = 12;
constexpr size_t kIdentitySize = 16;

void put_bytes(uint8_t* at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t get_bytes(const uint8_t* at, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

void fill_block(ClientSegment& segment, uint16_t block, uint64_t serial, uint32_t client) {
  uint8_t bytes[protocol::kHandleBlockSize] = {};
  std::memcpy(bytes, kBlockTag, sizeof kBlockTag);
  put_bytes(bytes + kSerialAt, serial, 8);
  put_bytes(bytes + kClientAt, client, 4);
  segment.write(block, bytes);
}

// The serial that a block names; 0, which no file has, for a block that
// the resident did not fill. Read once: the client may change its segment
// at any time.
uint64_t serial_in(const ClientSegment& segment, uint16_t block) {
  uint8_t identity[kIdentitySize];
  segment.read(block, identity);
  if (std::memcmp(identity, kBlockTag, sizeof kBlockTag) != 0) return 0;
  return get_bytes(identity + kSerialAt, 8);
}

// The name as a host path; false when it holds a NUL, which no host name can.
bool name_at(const ClientSegment& segment, uint16_t offset, uint16_t length, std::string& path) {
  path.resize(length);
  segment.read(offset, {reinterpret_cast<uint8_t*>(path.data()), length});
  return path.find('\0') == std::string::npos;
}

bool writing_refused(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// Opens read-write; an existing file that may not be written is opened for
// reading only.
host::posix::SysResult open_path(host::posix::Os& os, int dir, const std::string& path, Opening how,
                                 bool& writable) {
  // Non-blocking, so a FIFO or device with nothing to give answers at once
  // instead of holding every client up; regular files do not notice.
  constexpr int kBase = O_RDWR | O_NOCTTY | O_NONBLOCK;
  writable = true;
  if (how == Opening::kNew) return os.open(dir, path.c_str(), kBase | O_CREAT | O_EXCL, 0666);
  if (how == Opening::kEmptied) return os.open(dir, path.c_str(), kBase | O_CREAT | O_TRUNC, 0666);
  host::posix::SysResult r = os.open(dir, path.c_str(), kBase, 0);
  if (r.ok() || !writing_refused(r.error)) return r;
  writable = false;
  return os.open(dir, path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK, 0);
}

}  // namespace

PosixFiles::PosixFiles(host::posix::Os& os) : os_(os) {}

PosixFiles::~PosixFiles() {
  while (!clients_.empty()) release(clients_.begin()->first);
}

void PosixFiles::add_client(uint32_t client, int directory_fd) {
  auto files = std::make_unique<ClientFiles>();
  files->directory_fd = directory_fd;
  std::lock_guard<std::mutex> lock(table_mutex_);
  clients_[client] = std::move(files);
}

PosixFiles::ClientFiles* PosixFiles::files_of(uint32_t client) {
  std::lock_guard<std::mutex> lock(table_mutex_);
  auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : it->second.get();
}

std::unique_ptr<PosixFiles::ClientFiles> PosixFiles::take(uint32_t client) {
  std::lock_guard<std::mutex> lock(table_mutex_);
  auto it = clients_.find(client);
  if (it == clients_.end()) return nullptr;
  std::unique_ptr<ClientFiles> files = std::move(it->second);
  clients_.erase(it);
  return files;
}

uint16_t PosixFiles::open(uint32_t client, ClientSegment& segment, Opening how, uint16_t block,
                          uint16_t name, uint16_t length) {
  ClientFiles* files = files_of(client);
  if (files == nullptr) return protocol::kInvalidHandle;
  std::string path;
  if (!name_at(segment, name, length, path)) return protocol::kFileNotFound;
  bool writable = true;
  host::posix::SysResult r = open_path(os_, files->directory_fd, path, how, writable);
  if (!r.ok()) return status_for_errno(r.error, Direction::kReading);
  if (!files->scratch)
    files->scratch = std::make_unique_for_overwrite<uint8_t[]>(protocol::kSegmentSize);
  const uint64_t serial = ++next_file_;
  files->files.emplace(serial, std::make_unique<PosixFile>(os_, static_cast<int>(r.value), writable,
                                                           files->scratch.get()));
  fill_block(segment, block, serial, client);
  return protocol::kOk;
}

BackendFile* PosixFiles::find(uint32_t client, const ClientSegment& segment, uint16_t block) {
  ClientFiles* files = files_of(client);
  if (files == nullptr) return nullptr;
  auto it = files->files.find(serial_in(segment, block));
  return it == files->files.end() ? nullptr : it->second.get();
}

uint16_t PosixFiles::close(uint32_t client, const ClientSegment& segment, uint16_t block) {
  ClientFiles* files = files_of(client);
  if (files == nullptr) return protocol::kInvalidHandle;
  auto it = files->files.find(serial_in(segment, block));
  if (it == files->files.end()) return protocol::kInvalidHandle;
  const uint16_t status = it->second->close();
  files->files.erase(it);
  return status;
}

uint16_t PosixFiles::remove(uint32_t client, const ClientSegment& segment, uint16_t name,
                            uint16_t length) {
  ClientFiles* files = files_of(client);
  if (files == nullptr) return protocol::kInvalidHandle;
  std::string path;
  if (!name_at(segment, name, length, path)) return protocol::kFileNotFound;
  host::posix::SysResult r = os_.unlink(files->directory_fd, path.c_str());
  return r.ok() ? uint16_t{protocol::kOk} : status_for_errno(r.error, Direction::kWriting);
}

void PosixFiles::release(uint32_t client) {
  std::unique_ptr<ClientFiles> files = take(client);
  if (!files) return;
  // Nobody is left to hear how the closes went.
  for (auto& [serial, file] : files->files) file->close();
  files->files.clear();
  if (files->directory_fd >= 0) os_.close(files->directory_fd);
}

}  // namespace halyard
