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

class FakeOs : public Os {
 public:
  explicit FakeOs(Os& real = system_os()) : real_(real) {}

  // The nth call (from 1) of op answers error and does nothing. Safe to
  // use while other threads call through this host.
  void fail(Op op, int nth, int error) {
    std::lock_guard<std::mutex> hold(mutex_);
    rules_.push_back({op, nth, error});
  }
  // Calls of op so far.
  int calls(Op op) const { return counts_[static_cast<size_t>(op)].load(); }

  // Console script: input is read from here; output is collected.
  void set_input(std::string input) {
    input_ = std::move(input);
    input_pos_ = 0;
  }
  void set_terminal(bool terminal) { terminal_ = terminal; }
  const std::string& output() const { return output_; }
  // What was written to standard error.
  std::string errors() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return errors_;
  }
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
  SysResult open_resolved(int dir, const char* path, int flags, int mode,
                          unsigned resolve) override;
  SysResult in_process_filesystem(int fd) override;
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
  SysResult error_write(const void* buffer, size_t count) override;
  int64_t monotonic_ns() override { return real_.monotonic_ns(); }

  SysResult make_directory(int dir, const char* path, int mode) override;
  SysResult change_mode(int dir, const char* path, int mode) override;
  SysResult lock(int fd) override;
  SysResult seal_contents(int fd) override;
  SysResult size_is_fixed(int fd) override;
  SysResult socket_stream() override;
  SysResult bind(int sock, int dir, const char* name) override;
  SysResult listen(int sock, int backlog) override;
  SysResult accept(int sock) override;
  SysResult connect(int sock, const char* path) override;
  SysResult send_message(int sock, const void* data, size_t size, const int* fds,
                         int fd_count) override;
  SysResult receive_message(int sock, void* data, size_t size, int* fds, int max_fds,
                            int& fd_count) override;
  SysResult receive(int sock, void* buffer, size_t count, Receive mode) override;
  SysResult peer_user(int sock) override;
  uint32_t effective_user() override { return real_.effective_user(); }
  int process_id() override { return real_.process_id(); }
  bool process_running(int pid) override { return real_.process_running(pid); }
  SysResult set_timeouts(int sock, int milliseconds) override;
  SysResult poll(struct pollfd* fds, int count, int timeout_ms) override;
  SysResult pipe(int fds[2], bool nonblocking) override;
  SysResult duplicate(int fd, int target) override;
  SysResult change_directory(const char* path) override;
  SysResult current_directory(char* buffer, size_t size) override;
  SysResult raise_descriptor_limit() override;
  SysResult close_from(int lowest) override;
  SysResult fork() override;
  SysResult wait_child(int pid) override;
  SysResult new_session() override;
  [[noreturn]] void exit_now(int status) override;
  SysResult on_stop_signals(int notify_fd) override;
  SysResult start_thread(Thread& thread, void* (*entry)(void*), void* argument) override;
  void join_thread(Thread& thread) override { real_.join_thread(thread); }
  SysResult futex_wait(std::atomic<uint32_t>& word, uint32_t expected, int timeout_ms) override;
  SysResult futex_wake(std::atomic<uint32_t>& word) override;

 private:
  struct Rule {
    Op op;
    int nth;
    int error;
  };
  // Counts a call of op; non-zero when the call must fail with that errno.
  int injected(Op op);

  Os& real_;
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::array<std::atomic<int>, static_cast<size_t>(Op::kCount)> counts_{};
  std::string errors_;
  std::string input_;
  size_t input_pos_ = 0;
  std::string output_;
  bool terminal_ = false;
  int raw_depth_ = 0;
};

}  // namespace host::posix
