// A host for tests: passes calls to a real host, can fail the N-th call of
// any operation, and can script the console.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "host/posix/os.h"

namespace host::posix {

class FakeOs final : public Os {
 public:
  explicit FakeOs(Os& real = system_os()) : real_(real) {}

  // The nth call (from 1) of op answers error and does nothing.
  void fail(Op op, int nth, int error) { rules_.push_back({op, nth, error}); }
  // Calls of op so far.
  int calls(Op op) const { return counts_[static_cast<size_t>(op)]; }

  // Console script: input is read from here; output is collected.
  void set_input(std::string input) {
    input_ = std::move(input);
    input_pos_ = 0;
  }
  void set_terminal(bool terminal) { terminal_ = terminal; }
  const std::string& output() const { return output_; }
  int raw_depth() const { return raw_depth_; }

  SysResult open(int dir, const char* path, int flags, int mode) override;
  SysResult read(int fd, void* buffer, size_t count) override;
  SysResult write(int fd, const void* buffer, size_t count) override;
  SysResult seek(int fd, int64_t offset, int whence) override;
  SysResult sync(int fd) override;
  SysResult truncate(int fd, int64_t length) override;
  SysResult close(int fd) override;
  SysResult unlink(int dir, const char* path) override;
  SysResult rename(int dir, const char* from, const char* to) override;
  SysResult stat(int dir, const char* path, FileStatus& status) override;
  SysResult fstat(int fd, FileStatus& status) override;
  SysResult shared_create(size_t size) override;
  SysResult map(int fd, size_t size, bool writable) override;
  void unmap(void* address, size_t size) override { real_.unmap(address, size); }
  SysResult console_write(const void* buffer, size_t count) override;
  SysResult console_read(void* buffer, size_t count) override;
  bool console_is_terminal() override { return terminal_; }
  void console_raw() override { ++raw_depth_; }
  void console_cooked() override {
    if (raw_depth_ > 0) --raw_depth_;
  }
  int64_t monotonic_ns() override { return real_.monotonic_ns(); }

 private:
  struct Rule {
    Op op;
    int nth;
    int error;
  };
  // Counts a call of op; non-zero when the call must fail with that errno.
  int injected(Op op);

  Os& real_;
  std::vector<Rule> rules_;
  std::array<int, static_cast<size_t>(Op::kCount)> counts_{};
  std::string input_;
  size_t input_pos_ = 0;
  std::string output_;
  bool terminal_ = false;
  int raw_depth_ = 0;
};

}  // namespace host::posix
