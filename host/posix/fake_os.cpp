#include "host/posix/fake_os.h"

#include <cstdlib>
#include <cstring>

namespace host::posix {

int FakeOs::injected(Op op) {
  int n = ++counts_[static_cast<size_t>(op)];
  std::lock_guard<std::mutex> hold(mutex_);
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
SysResult FakeOs::open_resolved(int dir, const char* path, int flags, int mode, unsigned resolve) {
  HOST_FAKE_CHECK(Op::kOpenResolved);
  return real_.open_resolved(dir, path, flags, mode, resolve);
}
SysResult FakeOs::in_process_filesystem(int fd) {
  HOST_FAKE_CHECK(Op::kFileSystem);
  return real_.in_process_filesystem(fd);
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

SysResult FakeOs::error_write(const void* buffer, size_t count) {
  HOST_FAKE_CHECK(Op::kErrorWrite);
  std::lock_guard<std::mutex> hold(mutex_);
  errors_.append(static_cast<const char*>(buffer), count);
  return SysResult{static_cast<int64_t>(count), 0};
}
SysResult FakeOs::make_directory(int dir, const char* path, int mode) {
  HOST_FAKE_CHECK(Op::kMakeDirectory);
  return real_.make_directory(dir, path, mode);
}
SysResult FakeOs::change_mode(int dir, const char* path, int mode) {
  HOST_FAKE_CHECK(Op::kChangeMode);
  return real_.change_mode(dir, path, mode);
}
SysResult FakeOs::lock(int fd) {
  HOST_FAKE_CHECK(Op::kLock);
  return real_.lock(fd);
}
SysResult FakeOs::seal_contents(int fd) {
  HOST_FAKE_CHECK(Op::kSeal);
  return real_.seal_contents(fd);
}
SysResult FakeOs::size_is_fixed(int fd) {
  HOST_FAKE_CHECK(Op::kSealCheck);
  return real_.size_is_fixed(fd);
}
SysResult FakeOs::socket_stream() {
  HOST_FAKE_CHECK(Op::kSocket);
  return real_.socket_stream();
}
SysResult FakeOs::bind(int sock, int dir, const char* name) {
  HOST_FAKE_CHECK(Op::kBind);
  return real_.bind(sock, dir, name);
}
SysResult FakeOs::listen(int sock, int backlog) {
  HOST_FAKE_CHECK(Op::kListen);
  return real_.listen(sock, backlog);
}
SysResult FakeOs::accept(int sock) {
  HOST_FAKE_CHECK(Op::kAccept);
  return real_.accept(sock);
}
SysResult FakeOs::connect(int sock, const char* path) {
  HOST_FAKE_CHECK(Op::kConnect);
  return real_.connect(sock, path);
}
SysResult FakeOs::send_message(int sock, const void* data, size_t size, const int* fds,
                               int fd_count) {
  HOST_FAKE_CHECK(Op::kSendMessage);
  return real_.send_message(sock, data, size, fds, fd_count);
}
SysResult FakeOs::receive_message(int sock, void* data, size_t size, int* fds, int max_fds,
                                  int& fd_count) {
  fd_count = 0;
  HOST_FAKE_CHECK(Op::kReceiveMessage);
  return real_.receive_message(sock, data, size, fds, max_fds, fd_count);
}
SysResult FakeOs::receive(int sock, void* buffer, size_t count, Receive mode) {
  HOST_FAKE_CHECK(Op::kReceive);
  return real_.receive(sock, buffer, count, mode);
}
SysResult FakeOs::peer_user(int sock) {
  HOST_FAKE_CHECK(Op::kPeerUser);
  return real_.peer_user(sock);
}
SysResult FakeOs::set_timeouts(int sock, int milliseconds) {
  HOST_FAKE_CHECK(Op::kSetTimeouts);
  return real_.set_timeouts(sock, milliseconds);
}
SysResult FakeOs::poll(struct pollfd* fds, int count, int timeout_ms) {
  HOST_FAKE_CHECK(Op::kPoll);
  return real_.poll(fds, count, timeout_ms);
}
SysResult FakeOs::pipe(int fds[2], bool nonblocking) {
  HOST_FAKE_CHECK(Op::kPipe);
  return real_.pipe(fds, nonblocking);
}
SysResult FakeOs::duplicate(int fd, int target) {
  HOST_FAKE_CHECK(Op::kDuplicate);
  return real_.duplicate(fd, target);
}
SysResult FakeOs::change_directory(const char* path) {
  HOST_FAKE_CHECK(Op::kChangeDirectory);
  return real_.change_directory(path);
}
SysResult FakeOs::current_directory(char* buffer, size_t size) {
  HOST_FAKE_CHECK(Op::kCurrentDirectory);
  return real_.current_directory(buffer, size);
}
SysResult FakeOs::raise_descriptor_limit() {
  HOST_FAKE_CHECK(Op::kDescriptorLimit);
  return real_.raise_descriptor_limit();
}
SysResult FakeOs::close_from(int lowest) {
  HOST_FAKE_CHECK(Op::kCloseFrom);
  return real_.close_from(lowest);
}
SysResult FakeOs::fork() {
  HOST_FAKE_CHECK(Op::kFork);
  return real_.fork();
}
SysResult FakeOs::wait_child(int pid) {
  HOST_FAKE_CHECK(Op::kWaitChild);
  return real_.wait_child(pid);
}
void FakeOs::exit_now(int status) {
  real_.exit_now(status);
  std::abort();  // not reached
}
SysResult FakeOs::new_session() {
  HOST_FAKE_CHECK(Op::kNewSession);
  return real_.new_session();
}
SysResult FakeOs::on_stop_signals(int notify_fd) {
  HOST_FAKE_CHECK(Op::kStopSignals);
  return real_.on_stop_signals(notify_fd);
}
SysResult FakeOs::start_thread(Thread& thread, void* (*entry)(void*), void* argument) {
  HOST_FAKE_CHECK(Op::kThreadStart);
  return real_.start_thread(thread, entry, argument);
}
SysResult FakeOs::futex_wait(std::atomic<uint32_t>& word, uint32_t expected, int timeout_ms) {
  HOST_FAKE_CHECK(Op::kFutexWait);
  return real_.futex_wait(word, expected, timeout_ms);
}
SysResult FakeOs::futex_wake(std::atomic<uint32_t>& word) {
  HOST_FAKE_CHECK(Op::kFutexWake);
  return real_.futex_wake(word);
}

#undef HOST_FAKE_CHECK

}  // namespace host::posix
