#include "host/posix/fake_os.h"

#include <cstring>

namespace host::posix {

int FakeOs::injected(Op op) {
  int n = ++counts_[static_cast<size_t>(op)];
  for (const Rule& rule : rules_)
    if (rule.op == op && rule.nth == n) return rule.error;
  return 0;
}

#define HOST_FAKE_CHECK(op) \
  if (int e = injected(op); e != 0) return SysResult::fail(e)

SysResult FakeOs::open(int dir, const char* path, int flags, int mode) {
  HOST_FAKE_CHECK(Op::kOpen);
  return real_.open(dir, path, flags, mode);
}
SysResult FakeOs::read(int fd, void* buffer, size_t count) {
  HOST_FAKE_CHECK(Op::kRead);
  return real_.read(fd, buffer, count);
}
SysResult FakeOs::write(int fd, const void* buffer, size_t count) {
  HOST_FAKE_CHECK(Op::kWrite);
  return real_.write(fd, buffer, count);
}
SysResult FakeOs::seek(int fd, int64_t offset, int whence) {
  HOST_FAKE_CHECK(Op::kSeek);
  return real_.seek(fd, offset, whence);
}
SysResult FakeOs::sync(int fd) {
  HOST_FAKE_CHECK(Op::kSync);
  return real_.sync(fd);
}
SysResult FakeOs::truncate(int fd, int64_t length) {
  HOST_FAKE_CHECK(Op::kTruncate);
  return real_.truncate(fd, length);
}
SysResult FakeOs::close(int fd) {
  // A failed close still releases the descriptor, as close(2) does.
  if (int e = injected(Op::kClose); e != 0) {
    real_.close(fd);
    return SysResult::fail(e);
  }
  return real_.close(fd);
}
SysResult FakeOs::unlink(int dir, const char* path) {
  HOST_FAKE_CHECK(Op::kUnlink);
  return real_.unlink(dir, path);
}
SysResult FakeOs::rename(int dir, const char* from, const char* to) {
  HOST_FAKE_CHECK(Op::kRename);
  return real_.rename(dir, from, to);
}
SysResult FakeOs::stat(int dir, const char* path, FileStatus& status) {
  HOST_FAKE_CHECK(Op::kStat);
  return real_.stat(dir, path, status);
}
SysResult FakeOs::fstat(int fd, FileStatus& status) {
  HOST_FAKE_CHECK(Op::kFstat);
  return real_.fstat(fd, status);
}
SysResult FakeOs::shared_create(size_t size) {
  HOST_FAKE_CHECK(Op::kSharedCreate);
  return real_.shared_create(size);
}
SysResult FakeOs::map(int fd, size_t size, bool writable) {
  HOST_FAKE_CHECK(Op::kMap);
  return real_.map(fd, size, writable);
}
SysResult FakeOs::console_write(const void* buffer, size_t count) {
  HOST_FAKE_CHECK(Op::kConsoleWrite);
  output_.append(static_cast<const char*>(buffer), count);
  return SysResult{static_cast<int64_t>(count), 0};
}
SysResult FakeOs::console_read(void* buffer, size_t count) {
  HOST_FAKE_CHECK(Op::kConsoleRead);
  size_t n = std::min(count, input_.size() - input_pos_);
  std::memcpy(buffer, input_.data() + input_pos_, n);
  input_pos_ += n;
  return SysResult{static_cast<int64_t>(n), 0};
}

#undef HOST_FAKE_CHECK

}  // namespace host::posix
