// A host for tests: passes calls to a real host, can fail the N-th call of
// any operation, and can script the console.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "host/posix/os.h"

namespace host::posix {

#define HOST_POSIX_COUNT(op, name, parameters, arguments, refused)   \
  SysResult name parameters override {                               \
    if (int e = injected(Op::op); e != 0) return SysResult::fail(e); \
    return real_.name arguments;                                     \
  }
#define HOST_POSIX_PASS(type, name, parameters, arguments, refused) \
  type name parameters override {                                   \
    return real_.name arguments;                                    \
  }

// Passes every call to a real host, counting them, and fails the nth call
// of an operation when told to.
class CountingOs : public Os {
 public:
  explicit CountingOs(Os& real) : real_(real) {}

  // The nth call (from 1) of op answers error and does nothing. Safe to
  // use while other threads call through this host.
  void fail(Op op, int nth, int error) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Rules add up: fail(op, 1, a) followed by fail(op, 3, b) leaves both in the list.
    rules_.push_back({op, nth, error});
  }
  // Calls of op so far.
  int calls(Op op) const { return counts_[static_cast<size_t>(op)].load(); }

  HOST_POSIX_FILE_CALLS(HOST_POSIX_COUNT)
  HOST_POSIX_FILE_SURE_CALLS(HOST_POSIX_PASS)
  HOST_POSIX_SYSTEM_CALLS(HOST_POSIX_COUNT)
  HOST_POSIX_SYSTEM_SURE_CALLS(HOST_POSIX_PASS)
  [[noreturn]] void exit_now(int status) override;

 protected:
  // Counts a call of op; non-zero when the call must fail with that errno.
  int injected(Op op);
  Os& real() { return real_; }

 private:
  struct Rule {
    Op op;
    int nth;
    int error;
  };

  Os& real_;
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::array<std::atomic<int>, static_cast<size_t>(Op::kCount)> counts_{};
};

#undef HOST_POSIX_COUNT
#undef HOST_POSIX_PASS

class FakeOs : public CountingOs {
 public:
  explicit FakeOs(Os& real = system_os()) : CountingOs(real) {}

  // Console script: input is read from here; output is collected.
  void set_input(std::string input) {
    input_ = std::move(input);
    input_pos_ = 0;
  }
  void set_terminal(bool terminal) { terminal_ = terminal; }
  const std::string& output() const { return output_; }
  // What was written to standard error.
  std::string errors() const {
    std::lock_guard<std::mutex> hold(errors_mutex_);
    return errors_;
  }
  int raw_depth() const { return raw_depth_; }

  SysResult close(int fd) override;
  SysResult receive_message(int sock, void* data, size_t size, int* fds, int max_fds,
                            int& fd_count) override;
  SysResult console_write(const void* buffer, size_t count) override;
  SysResult console_read(void* buffer, size_t count) override;
  SysResult error_write(const void* buffer, size_t count) override;
  bool console_is_terminal() override { return terminal_; }
  void console_raw() override { ++raw_depth_; }
  void console_cooked() override {
    if (raw_depth_ > 0) --raw_depth_;
  }

 private:
  mutable std::mutex errors_mutex_;
  std::string errors_;
  std::string input_;
  size_t input_pos_ = 0;
  std::string output_;
  bool terminal_ = false;
  int raw_depth_ = 0;
};

}  // namespace host::posix
