#include "halyard/posix/posix_files.h"

#include <fcntl.h>

#include <bit>
#include <cstring>
#include <string>

#include "halyard/posix/open_file.h"
#include "halyard/posix/status.h"
#include "protocol/layout.h"
#include "protocol/status.h"

namespace halyard {

// An OpenFile that moves its bytes to and from a client's segment.
class PosixFile final : public BackendFile {
 public:
  PosixFile(host::posix::Os& os, int fd, bool writable, uint8_t* scratch)
      : file_(os, fd, writable), scratch_(scratch) {}

  // Straight between the file and the segment where it is addressable.
  uint16_t read(ClientSegment& segment, uint16_t offset, uint16_t count, uint16_t& done) override {
    size_t n = 0;
    uint8_t* direct = segment.bytes();
    const uint16_t status = file_.read(direct != nullptr ? direct + offset : scratch_, count, n);
    if (direct == nullptr) segment.write(offset, {scratch_, n});
    done = static_cast<uint16_t>(n);
    return status;
  }
  uint16_t write(const ClientSegment& segment, uint16_t offset, uint16_t count) override {
    if (const uint8_t* direct = segment.bytes(); direct != nullptr)
      return file_.write(direct + offset, count);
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

// The serial as put_bytes laid it out, loaded at once: every file call asks.
uint64_t serial_at(const uint8_t* at) {
  uint64_t value = 0;
  std::memcpy(&value, at, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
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
  return serial_at(identity + kSerialAt);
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

#ifdef O_PATH
constexpr int kPathOnly = O_PATH;
#else
constexpr int kPathOnly = O_RDONLY;
#endif

// Names as one client sees them: relative ones from its directory,
// absolute ones and absolute links from its root, ".." stopped at that
// root; none through a magic link or into /proc.
class ClientView {
 public:
  ClientView(host::posix::Os& os, int directory_fd, int root_fd, const std::string& directory)
      : os_(os), directory_fd_(directory_fd), root_fd_(root_fd), directory_(directory) {}

  // Set once a name was refused for where it leads; the open answers EACCES.
  bool refused() const { return refused_; }

  host::posix::SysResult open(const std::string& path, int flags, int mode) {
    if (parent_in_proc(path)) return refuse();
    return open_here(path, flags, mode);
  }

  // The directory that holds the last part of the name (the directory
  // itself for "sub/"), and that part: only looked up there, not followed.
  host::posix::SysResult open_parent(const std::string& path, const char*& last) {
    const size_t slash = path.rfind('/');
    last = slash + 1 == path.size() ? "." : path.c_str() + slash + 1;
    return open_here(path.substr(0, slash + 1), kPathOnly | O_DIRECTORY, 0);
  }

 private:
  struct Start {
    int dir;
    std::string path;
    unsigned resolve;
  };

  // A relative name is first walked below the client's directory alone,
  // which it then cannot leave; one that would leave it is walked again
  // from the root, through the directory's name.
  Start start_of(const std::string& path) const {
    if (!path.empty() && path[0] == '/' && root_fd_ >= 0)
      return {root_fd_, path, host::posix::kResolveNoMagicLinks | host::posix::kResolveInRoot};
    if (root_fd_ < 0) return {directory_fd_, path, host::posix::kResolveNoMagicLinks};
    return {directory_fd_, path, host::posix::kResolveNoMagicLinks | host::posix::kResolveBeneath};
  }

  // The same name from the client's root, when the client's name for its
  // directory still leads there.
  bool from_root(const std::string& path, Start& start) {
    if (directory_.empty() || directory_[0] != '/') return false;
    constexpr unsigned kInRoot = host::posix::kResolveNoMagicLinks | host::posix::kResolveInRoot;
    host::posix::SysResult here =
        os_.open_resolved(root_fd_, directory_.c_str(), kPathOnly | O_DIRECTORY, 0, kInRoot);
    if (!here.ok()) return false;
    host::posix::FileStatus named, held;
    const bool same = os_.fstat(static_cast<int>(here.value), named).ok() &&
                      os_.fstat(directory_fd_, held).ok() && named.device == held.device &&
                      named.inode == held.inode;
    (void)os_.close(static_cast<int>(here.value));
    if (!same) return false;
    start = {root_fd_, directory_ + "/" + path, kInRoot};
    return true;
  }

  host::posix::SysResult refuse() {
    refused_ = true;
    return host::posix::SysResult::fail(EACCES);
  }

  // A name whose directory lies in /proc is refused whatever its last
  // part, even where the open would only find that it exists.
  bool parent_in_proc(const std::string& path) {
    if (path.find('/') == std::string::npos) return false;
    const char* last = nullptr;
    host::posix::SysResult dir = open_parent(path, last);
    if (dir.ok()) (void)os_.close(static_cast<int>(dir.value));
    return refused_;
  }

  host::posix::SysResult open_here(const std::string& path, int flags, int mode) {
    Start start = start_of(path);
    host::posix::SysResult r =
        os_.open_resolved(start.dir, start.path.c_str(), flags, mode, start.resolve);
    if (r.error == EXDEV && (start.resolve & host::posix::kResolveBeneath) != 0) {
      // Out of the directory: as the client would go, or not at all.
      if (!from_root(path, start)) return refuse();
      r = os_.open_resolved(start.dir, start.path.c_str(), flags, mode, start.resolve);
    }
    if (r.error == ENOSYS) r = os_.open(start.dir, unlimited_name(start), flags, mode);
    if (!r.ok()) return r.error == ELOOP && through_magic_link(start) ? refuse() : r;
    const int fd = static_cast<int>(r.value);
    host::posix::SysResult proc = os_.in_process_filesystem(fd);
    if (proc.ok() && proc.value == 0) return r;
    (void)os_.close(fd);
    return proc.ok() ? refuse() : proc;
  }

  // Where the system cannot limit the walk: an absolute name from the
  // client's root at least, by the name below it.
  static const char* unlimited_name(const Start& start) {
    if ((start.resolve & host::posix::kResolveInRoot) == 0) return start.path.c_str();
    const size_t below = start.path.find_first_not_of('/');
    return below == std::string::npos ? "." : start.path.c_str() + below;
  }

  // Refused for a magic link rather than for a loop of links: once magic
  // links are allowed the walk no longer loops. Only looked up, never
  // opened; where the walk cannot be limited, a loop is all it can be.
  bool through_magic_link(const Start& start) {
    host::posix::SysResult r =
        os_.open_resolved(start.dir, start.path.c_str(), kPathOnly, 0,
                          start.resolve & ~unsigned{host::posix::kResolveNoMagicLinks});
    if (r.ok()) (void)os_.close(static_cast<int>(r.value));
    return r.error != ELOOP && r.error != ENOSYS;
  }

  host::posix::Os& os_;
  int directory_fd_;
  int root_fd_;
  const std::string& directory_;
  bool refused_ = false;
};

// Opens read-write; an existing file that may not be written is opened for
// reading only.
host::posix::SysResult open_path(ClientView& view, const std::string& path, Opening how,
                                 bool& writable) {
  // Non-blocking, so a FIFO or device with nothing to give answers at once
  // instead of holding every client up; regular files do not notice.
  constexpr int kBase = O_RDWR | O_NOCTTY | O_NONBLOCK;
  writable = true;
  if (how == Opening::kNew) return view.open(path, kBase | O_CREAT | O_EXCL, 0666);
  if (how == Opening::kEmptied) return view.open(path, kBase | O_CREAT | O_TRUNC, 0666);
  host::posix::SysResult r = view.open(path, kBase, 0);
  if (r.ok() || view.refused() || !writing_refused(r.error)) return r;
  writable = false;
  return view.open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0);
}

uint16_t unlinked(const host::posix::SysResult& r) {
  return r.ok() ? uint16_t{protocol::kOk} : status_for_errno(r.error, Direction::kWriting);
}

}  // namespace

PosixFiles::PosixFiles(host::posix::Os& os) : os_(os) {}

PosixFiles::~PosixFiles() {
  while (!clients_.empty()) release(clients_.begin()->first);
}

void PosixFiles::add_client(uint32_t client, int directory_fd, int root_fd,
                            const std::string& directory) {
  auto files = std::make_unique<ClientFiles>();
  files->directory_fd = directory_fd;
  files->root_fd = root_fd;
  files->directory = directory;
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
  ClientView view(os_, files->directory_fd, files->root_fd, files->directory);
  host::posix::SysResult r = open_path(view, path, how, writable);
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
  // A client mostly calls on the file it called on last.
  const uint64_t serial = serial_in(segment, block);
  if (serial != 0 && serial == files->last_serial) return files->last_file;
  auto it = files->files.find(serial);
  if (it == files->files.end()) return nullptr;
  files->last_serial = serial;
  files->last_file = it->second.get();
  return files->last_file;
}

uint16_t PosixFiles::close(uint32_t client, const ClientSegment& segment, uint16_t block) {
  ClientFiles* files = files_of(client);
  if (files == nullptr) return protocol::kInvalidHandle;
  auto it = files->files.find(serial_in(segment, block));
  if (it == files->files.end()) return protocol::kInvalidHandle;
  const uint16_t status = it->second->close();
  if (it->first == files->last_serial) files->last_serial = 0;
  files->files.erase(it);
  return status;
}

uint16_t PosixFiles::remove(uint32_t client, const ClientSegment& segment, uint16_t name,
                            uint16_t length) {
  ClientFiles* files = files_of(client);
  if (files == nullptr) return protocol::kInvalidHandle;
  std::string path;
  if (!name_at(segment, name, length, path)) return protocol::kFileNotFound;
  if (path.find('/') == std::string::npos)
    return unlinked(os_.unlink(files->directory_fd, path.c_str()));
  ClientView view(os_, files->directory_fd, files->root_fd, files->directory);
  const char* last = nullptr;
  host::posix::SysResult dir = view.open_parent(path, last);
  if (!dir.ok()) return unlinked(dir);
  const uint16_t status = unlinked(os_.unlink(static_cast<int>(dir.value), last));
  (void)os_.close(static_cast<int>(dir.value));
  return status;
}

void PosixFiles::release(uint32_t client) {
  std::unique_ptr<ClientFiles> files = take(client);
  if (!files) return;
  // Nobody is left to hear how the closes went.
  for (auto& [serial, file] : files->files) file->close();
  files->files.clear();
  for (int fd : {files->directory_fd, files->root_fd})
    if (fd >= 0) os_.close(fd);
}

}  // namespace halyard
