// A host whose files live in memory, for fuzzing the resident: nothing on
// disk is ever touched. Files, descriptors and file sizes are bounded, and
// every period-th file call can be made to fail with a chosen errno.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace fuzzing {

class MemoryHost final : public host::Host {
 public:
  MemoryHost(int fail_period, int fail_error)
      : fail_period_(fail_period), fail_error_(fail_error) {}

  host::Result open(int dir, const char* path, int flags, int mode) override;
  host::Result read(int fd, void* buffer, size_t count) override;
  host::Result write(int fd, const void* buffer, size_t count) override;
  host::Result seek(int fd, int64_t offset, int whence) override;
  host::Result sync(int fd) override;
  host::Result close(int fd) override;
  host::Result unlink(int dir, const char* path) override;
  host::Result rename(int, const char*, const char*) override { return host::Result::fail(ENOSYS); }
  host::Result stat(int, const char*, host::FileStatus&) override {
    return host::Result::fail(ENOSYS);
  }
  host::Result fstat(int, host::FileStatus&) override { return host::Result::fail(ENOSYS); }
  host::Result shared_create(size_t) override { return host::Result::fail(ENOSYS); }
  host::Result map(int, size_t, bool) override { return host::Result::fail(ENOSYS); }
  void unmap(void*, size_t) override {}
  host::Result console_write(const void*, size_t count) override {
    return host::Result{static_cast<int64_t>(count), 0};
  }
  host::Result console_read(void*, size_t) override { return host::Result{0, 0}; }
  bool console_is_terminal() override { return false; }
  void console_raw() override {}
  void console_cooked() override {}
  int64_t monotonic_ns() override { return 0; }

  size_t open_count() const { return open_.size(); }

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
};

}  // namespace fuzzing
