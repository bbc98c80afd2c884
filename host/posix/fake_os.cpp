/*
 * Passes calls to a real host while counting them, so that a test can fail a chosen one or script
 * the console. A call that can fail first asks injected, and a non-zero answer becomes its result.
 * Console and error output is gathered in strings instead of reaching the real host.
 */
#include "host/posix/fake_os.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host::posix {

int CountingOs::injected(Op op) {
  // The number is taken once per call, so a rule for call 2 lets calls 1 and 3 pass.
  int n = ++counts_[static_cast<size_t>(op)];
  std::lock_guard<std::mutex> hold(mutex_);
  for (const Rule& rule : rules_)
    if (rule.op == op && rule.nth == n) return rule.error;
  return 0;
}

void CountingOs::exit_now(int status) {
  real_.exit_now(status);
  std::abort();  // not reached
}

SysResult FakeOs::close(int fd) {
  // A failed close still releases the descriptor, as close(2) does.
  if (int e = injected(Op::kClose); e != 0) {
    real().close(fd);
    return SysResult::fail(e);
  }
  return real().close(fd);
}

SysResult FakeOs::receive_message(int sock, void* data, size_t size, int* fds, int max_fds,
                                  int& fd_count) {
  // Set here because an injected failure returns before the real host could set it.
  fd_count = 0;
  return CountingOs::receive_message(sock, data, size, fds, max_fds, fd_count);
}

SysResult FakeOs::console_write(const void* buffer, size_t count) {
  if (int e = injected(Op::kConsoleWrite); e != 0) return SysResult::fail(e);
  output_.append(static_cast<const char*>(buffer), count);
  return SysResult{static_cast<int64_t>(count), 0};
}

SysResult FakeOs::console_read(void* buffer, size_t count) {
  if (int e = injected(Op::kConsoleRead); e != 0) return SysResult::fail(e);
  // Once the script is used up n is 0, which readers take as end of input.
  size_t n = std::min(count, input_.size() - input_pos_);
  std::memcpy(buffer, input_.data() + input_pos_, n);
  input_pos_ += n;
  return SysResult{static_cast<int64_t>(n), 0};
}

SysResult FakeOs::error_write(const void* buffer, size_t count) {
  if (int e = injected(Op::kErrorWrite); e != 0) return SysResult::fail(e);
  std::lock_guard<std::mutex> hold(errors_mutex_);
  errors_.append(static_cast<const char*>(buffer), count);
  return SysResult{static_cast<int64_t>(count), 0};
}

}  // namespace host::posix
