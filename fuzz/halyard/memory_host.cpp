/*
 * Serves file calls from byte vectors kept by name. Opening hands out a descriptor from one rising
 * counter, entered either as a file with its own position or as a directory prefix; later calls
 * look it up there. The name and its descriptors share one vector, so a change through one
 * descriptor shows in the others. Injected failures are drawn from a single call count, so where a
 * function asks failing() affects which later calls fail.
 */
#include "fuzz/halyard/memory_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fuzzing {
namespace {

constexpr size_t kMaxFiles = 16;
// Open directories count towards this limit too.
constexpr size_t kMaxOpen = 32;
constexpr size_t kMaxFileSize = 1 << 20;

}  // namespace

// A period of 3 fails calls 3, 6 and 9; a period of 0 neither fails nor counts.
bool MemoryHost::failing() {
  return fail_period_ > 0 && ++calls_ % fail_period_ == 0;
}

// Finds files only, so reading or writing a directory's descriptor gives EBADF. The pointer holds
// until that descriptor is closed.
MemoryHost::Open* MemoryHost::find(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second;
}

host::posix::SysResult MemoryHost::open(int, const char* path, int flags, int) {
  if (failing()) return host::posix::SysResult::fail(fail_error_);
  if (open_count() >= kMaxOpen) return host::posix::SysResult::fail(EMFILE);
  // Nothing is looked up: any name opens as a directory and is kept exactly as given.
  if (flags & O_DIRECTORY) {
    directories_.emplace(next_fd_, path);
    return host::posix::SysResult{next_fd_++, 0};
  }
  auto it = files_.find(path);
  if (it != files_.end() && (flags & O_CREAT) && (flags & O_EXCL))
    return host::posix::SysResult::fail(EEXIST);
  if (it == files_.end()) {
    if (!(flags & O_CREAT)) return host::posix::SysResult::fail(ENOENT);
    if (files_.size() >= kMaxFiles) return host::posix::SysResult::fail(ENOSPC);
    it = files_.emplace(path, std::make_shared<std::vector<uint8_t>>()).first;
  }
  if (flags & O_TRUNC) it->second->clear();
  // The access mode is a value under a mask, not separate bits, so it is compared; O_RDWR passes
  // both tests.
  const int access = flags & O_ACCMODE;
  Open file{it->second, 0, access != O_WRONLY, access != O_RDONLY};
  open_.emplace(next_fd_, file);
  return host::posix::SysResult{next_fd_++, 0};
}

host::posix::SysResult MemoryHost::read(int fd, void* buffer, size_t count) {
  Open* file = find(fd);
  if (file == nullptr || !file->readable) return host::posix::SysResult::fail(EBADF);
  if (failing()) return host::posix::SysResult::fail(fail_error_);
  const auto size = static_cast<int64_t>(file->data->size());
  // The position may lie past the end. With 10 bytes, reading 5 from position 8 gives 2, and from
  // position 12 gives 0.
  const size_t n =
      file->position >= size ? 0 : std::min(count, static_cast<size_t>(size - file->position));
  if (n > 0) std::memcpy(buffer, file->data->data() + file->position, n);
  file->position += static_cast<int64_t>(n);
  return host::posix::SysResult{static_cast<int64_t>(n), 0};
}

host::posix::SysResult MemoryHost::write(int fd, const void* buffer, size_t count) {
  Open* file = find(fd);
  if (file == nullptr || !file->writable) return host::posix::SysResult::fail(EBADF);
  if (failing()) return host::posix::SysResult::fail(fail_error_);
  // A write is stored whole or refused whole, never cut short.
  if (static_cast<size_t>(file->position) + count > kMaxFileSize)
    return host::posix::SysResult::fail(ENOSPC);
  const size_t end = static_cast<size_t>(file->position) + count;
  // Growing fills any gap with zeros: 2 bytes written at position 10 of a 4-byte file leave bytes
  // 4 to 9 zero.
  if (file->data->size() < end) file->data->resize(end);
  std::memcpy(file->data->data() + file->position, buffer, count);
  file->position = static_cast<int64_t>(end);
  return host::posix::SysResult{static_cast<int64_t>(count), 0};
}

host::posix::SysResult MemoryHost::seek(int fd, int64_t offset, int whence) {
  Open* file = find(fd);
  if (file == nullptr) return host::posix::SysResult::fail(EBADF);
  if (failing()) return host::posix::SysResult::fail(fail_error_);
  int64_t base = 0;
  if (whence == SEEK_CUR)
    base = file->position;
  else if (whence == SEEK_END)
    base = static_cast<int64_t>(file->data->size());
  else if (whence != SEEK_SET)
    return host::posix::SysResult::fail(EINVAL);
  // A position far beyond kMaxFileSize is accepted; a read there finds the end of the file.
  if (base + offset < 0 || base + offset > int64_t{1} << 40)
    return host::posix::SysResult::fail(EINVAL);
  file->position = base + offset;
  return host::posix::SysResult{file->position, 0};
}

// There is nothing to flush, and the call does not advance the failure count.
host::posix::SysResult MemoryHost::sync(int fd) {
  return find(fd) == nullptr ? host::posix::SysResult::fail(EBADF) : host::posix::SysResult{};
}

host::posix::SysResult MemoryHost::truncate(int fd, int64_t length) {
  Open* file = find(fd);
  if (file == nullptr || !file->writable) return host::posix::SysResult::fail(EBADF);
  if (failing()) return host::posix::SysResult::fail(fail_error_);
  if (length < 0 || static_cast<uint64_t>(length) > kMaxFileSize)
    return host::posix::SysResult::fail(EINVAL);
  file->data->resize(static_cast<size_t>(length));
  return host::posix::SysResult{};
}

host::posix::SysResult MemoryHost::close(int fd) {
  // The entry goes before a failure can be injected, so a close that reports an error still
  // releases the descriptor. The fuzz target's final count of open files relies on this order.
  if (open_.erase(fd) + directories_.erase(fd) == 0) return host::posix::SysResult::fail(EBADF);
  if (failing()) return host::posix::SysResult::fail(fail_error_);
  return host::posix::SysResult{};
}

host::posix::SysResult MemoryHost::unlink(int dir, const char* path) {
  if (failing()) return host::posix::SysResult::fail(fail_error_);
  auto in = directories_.find(dir);
  // The names are joined without a separator, so the directory's name must bring its own slash:
  // "sub/" and "A" give "sub/A".
  const std::string name = in == directories_.end() ? path : in->second + path;
  // Only the name goes; descriptors still open keep the contents alive.
  return files_.erase(name) == 0 ? host::posix::SysResult::fail(ENOENT) : host::posix::SysResult{};
}

}  // namespace fuzzing
