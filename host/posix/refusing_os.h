// An Os whose every call fails with ENOSYS: the base of hosts for tests and
// fuzz targets that provide only the few calls they need. A limited open
// is the host's own open, and no file of it lies in /proc.
#pragma once

#include <errno.h>

#include <cstdlib>

#include "host/posix/os.h"

namespace host::posix {

class RefusingOs : public Os {
 public:
  SysResult open(int, const char*, int, int) override { return SysResult::fail(ENOSYS); }
  SysResult read(int, void*, size_t) override { return SysResult::fail(ENOSYS); }
  SysResult write(int, const void*, size_t) override { return SysResult::fail(ENOSYS); }
  SysResult seek(int, int64_t, int) override { return SysResult::fail(ENOSYS); }
  SysResult sync(int) override { return SysResult::fail(ENOSYS); }
  SysResult truncate(int, int64_t) override { return SysResult::fail(ENOSYS); }
  SysResult close(int) override { return SysResult::fail(ENOSYS); }
  SysResult unlink(int, const char*) override { return SysResult::fail(ENOSYS); }
  SysResult rename(int, const char*, const char*) override { return SysResult::fail(ENOSYS); }
  SysResult stat(int, const char*, FileStatus&) override { return SysResult::fail(ENOSYS); }
  SysResult fstat(int, FileStatus&) override { return SysResult::fail(ENOSYS); }
  SysResult open_resolved(int dir, const char* path, int flags, int mode, unsigned) override {
    return open(dir, path, flags, mode);
  }
  SysResult in_process_filesystem(int) override { return SysResult{}; }
  SysResult shared_create(size_t) override { return SysResult::fail(ENOSYS); }
  SysResult map(int, size_t, bool) override { return SysResult::fail(ENOSYS); }
  void unmap(void*, size_t) override {}
  SysResult console_write(const void*, size_t) override { return SysResult::fail(ENOSYS); }
  SysResult console_read(void*, size_t) override { return SysResult::fail(ENOSYS); }
  bool console_is_terminal() override { return false; }
  void console_raw() override {}
  void console_cooked() override {}
  SysResult error_write(const void*, size_t) override { return SysResult::fail(ENOSYS); }
  int64_t monotonic_ns() override { return 0; }
  SysResult make_directory(int, const char*, int) override { return SysResult::fail(ENOSYS); }
  SysResult change_mode(int, const char*, int) override { return SysResult::fail(ENOSYS); }
  SysResult lock(int) override { return SysResult::fail(ENOSYS); }
  SysResult seal_contents(int) override { return SysResult::fail(ENOSYS); }
  SysResult size_is_fixed(int) override { return SysResult::fail(ENOSYS); }
  SysResult socket_stream() override { return SysResult::fail(ENOSYS); }
  SysResult bind(int, int, const char*) override { return SysResult::fail(ENOSYS); }
  SysResult listen(int, int) override { return SysResult::fail(ENOSYS); }
  SysResult accept(int) override { return SysResult::fail(ENOSYS); }
  SysResult connect(int, const char*) override { return SysResult::fail(ENOSYS); }
  SysResult send_message(int, const void*, size_t, const int*, int) override {
    return SysResult::fail(ENOSYS);
  }
  SysResult receive_message(int, void*, size_t, int*, int, int&) override {
    return SysResult::fail(ENOSYS);
  }
  SysResult receive(int, void*, size_t, Receive) override { return SysResult::fail(ENOSYS); }
  SysResult peer_user(int) override { return SysResult::fail(ENOSYS); }
  uint32_t effective_user() override { return 0; }
  int process_id() override { return 0; }
  bool process_running(int) override { return false; }
  SysResult set_timeouts(int, int) override { return SysResult::fail(ENOSYS); }
  SysResult poll(struct pollfd*, int, int) override { return SysResult::fail(ENOSYS); }
  SysResult pipe(int*, bool) override { return SysResult::fail(ENOSYS); }
  SysResult duplicate(int, int) override { return SysResult::fail(ENOSYS); }
  SysResult change_directory(const char*) override { return SysResult::fail(ENOSYS); }
  SysResult current_directory(char*, size_t) override { return SysResult::fail(ENOSYS); }
  SysResult close_from(int) override { return SysResult::fail(ENOSYS); }
  SysResult raise_descriptor_limit() override { return SysResult::fail(ENOSYS); }
  SysResult fork() override { return SysResult::fail(ENOSYS); }
  SysResult wait_child(int) override { return SysResult::fail(ENOSYS); }
  SysResult new_session() override { return SysResult::fail(ENOSYS); }
  [[noreturn]] void exit_now(int) override { std::abort(); }
  SysResult on_stop_signals(int) override { return SysResult::fail(ENOSYS); }
  SysResult start_thread(Thread&, void* (*)(void*), void*) override {
    return SysResult::fail(ENOSYS);
  }
  void join_thread(Thread&) override {}
  SysResult futex_wait(std::atomic<uint32_t>&, uint32_t, int) override {
    return SysResult::fail(ENOSYS);
  }
  SysResult futex_wake(std::atomic<uint32_t>&) override { return SysResult::fail(ENOSYS); }
};

}  // namespace host::posix
