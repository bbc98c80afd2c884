// A host whose files live in memory, for fuzzing the resident: nothing on
// disk is ever touched. A directory is only a prefix of names. Files, descriptors and file sizes
// are bounded, and every period-th file call can be made to fail with a chosen errno.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/posix/refusing_os.h"

namespace fuzzing {

class MemoryHost final : public host::posix::RefusingOs {
 public:
  MemoryHost(int fail_period, int fail_error)
      : fail_period_(fail_period), fail_error_(fail_error) {}

  host::posix::SysResult open(int dir, const char* path, int flags, int mode) override;
  host::posix::SysResult read(int fd, void* buffer, size_t count) override;
  host::posix::SysResult write(int fd, const void* buffer, size_t count) override;
  host::posix::SysResult seek(int fd, int64_t offset, int whence) override;
  host::posix::SysResult sync(int fd) override;
  host::posix::SysResult truncate(int fd, int64_t length) override;
  host::posix::SysResult close(int fd) override;
  host::posix::SysResult unlink(int dir, const char* path) override;
  host::posix::SysResult rename(int, const char*, const char*) override {
    return host::posix::SysResult::fail(ENOSYS);
  }
  host::posix::SysResult stat(int, const char*, host::posix::FileStatus&) override {
    return host::posix::SysResult::fail(ENOSYS);
  }
  host::posix::SysResult fstat(int, host::posix::FileStatus&) override {
    return host::posix::SysResult::fail(ENOSYS);
  }
  host::posix::SysResult shared_create(size_t) override {
    return host::posix::SysResult::fail(ENOSYS);
  }
  host::posix::SysResult map(int, size_t, bool) override {
    return host::posix::SysResult::fail(ENOSYS);
  }
  void unmap(void*, size_t) override {}
  host::posix::SysResult console_write(const void*, size_t count) override {
    return host::posix::SysResult{static_cast<int64_t>(count), 0};
  }
  host::posix::SysResult console_read(void*, size_t) override {
    return host::posix::SysResult{0, 0};
  }
  bool console_is_terminal() override { return false; }
  void console_raw() override {}
  void console_cooked() override {}
  int64_t monotonic_ns() override { return 0; }

  size_t open_count() const { return open_.size() + directories_.size(); }

 private:
  struct Open {
    std::shared_ptr<std::vector<uint8_t>> data;
    int64_t position = 0;
    bool readable = false;
    bool writable = false;
  };
  bool failing();
  Open* find(int fd);

  int fail_period_;
  int fail_error_;
  int calls_ = 0;
  int next_fd_ = 3;
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files_;
  std::map<int, Open> open_;
  // Directories opened to look names up in: each by the name it was
  // opened as, "sub/" for example, which the names in it follow.
  std::map<int, std::string> directories_;
};

}  // namespace fuzzing
