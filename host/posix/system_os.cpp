#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "host/posix/os.h"

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace host::posix {
namespace {

SysResult from_call(int64_t value) {
  if (value < 0) return SysResult::fail(errno);
  return SysResult{value, 0};
}

FileStatus to_status(const struct stat& st) {
  FileStatus status;
  status.size = st.st_size;
  status.mtime_seconds = st.st_mtime;
  status.mode = st.st_mode;
  status.uid = st.st_uid;
  status.is_directory = S_ISDIR(st.st_mode);
  return status;
}

// The terminal state saved by console_raw, restored at exit and on signals.
struct termios saved_termios;
std::atomic<bool> terminal_raw{false};
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void restore_terminal() {
  if (terminal_raw.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
}

void restore_and_reraise(int signo) {
  restore_terminal();
  signal(signo, SIG_DFL);
  raise(signo);
}

void install_restore_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(restore_terminal);
  for (int signo : kRestoreSignals) {
    struct sigaction action {};
    action.sa_handler = restore_and_reraise;
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
  }
}

class SystemOs final : public Os {
 public:
  SysResult open(int dir, const char* path, int flags, int mode) override {
    return from_call(::openat(dir, path, flags | O_CLOEXEC, mode));
  }
  SysResult read(int fd, void* buffer, size_t count) override {
    ssize_t n;
    do n = ::read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return from_call(n);
  }
  SysResult write(int fd, const void* buffer, size_t count) override {
    ssize_t n;
    do n = ::write(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    return from_call(n);
  }
  SysResult seek(int fd, int64_t offset, int whence) override {
    return from_call(::lseek(fd, offset, whence));
  }
  SysResult sync(int fd) override { return from_call(::fsync(fd)); }
  SysResult truncate(int fd, int64_t length) override { return from_call(::ftruncate(fd, length)); }
  SysResult close(int fd) override { return from_call(::close(fd)); }
  SysResult unlink(int dir, const char* path) override {
    return from_call(::unlinkat(dir, path, 0));
  }
  SysResult rename(int dir, const char* from, const char* to) override {
    return from_call(::renameat(dir, from, dir, to));
  }
  SysResult stat(int dir, const char* path, FileStatus& status) override {
    struct stat st;
    if (::fstatat(dir, path, &st, 0) != 0) return SysResult::fail(errno);
    status = to_status(st);
    return SysResult{};
  }
  SysResult fstat(int fd, FileStatus& status) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return SysResult::fail(errno);
    status = to_status(st);
    return SysResult{};
  }

  SysResult shared_create(size_t size) override {
#if defined(__linux__)
    // MFD_CLOEXEC | MFD_ALLOW_SEALING: sealed below so the peer that maps
    // it can rely on its size.
    int fd = static_cast<int>(::syscall(SYS_memfd_create, "halyard", 3u));
#else
    char name[] = "/tmp/halyard-shm-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd >= 0) ::unlink(name);
#endif
    if (fd < 0) return SysResult::fail(errno);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      int e = errno;
      ::close(fd);
      return SysResult::fail(e);
    }
#if defined(__linux__) && defined(F_ADD_SEALS)
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
      int e = errno;
      ::close(fd);
      return SysResult::fail(e);
    }
#endif
    return SysResult{fd, 0};
  }
  SysResult map(int fd, size_t size, bool writable) override {
    int prot = PROT_READ | (writable ? PROT_WRITE : 0);
    void* address = ::mmap(nullptr, size, prot, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) return SysResult::fail(errno);
    return SysResult{reinterpret_cast<int64_t>(address), 0};
  }
  void unmap(void* address, size_t size) override {
    ::munmap(address, size);
  }

  SysResult console_write(const void* buffer, size_t count) override {
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
      SysResult r = write(STDOUT_FILENO, p + done, count - done);
      if (!r.ok()) return r;
      done += static_cast<size_t>(r.value);
    }
    return SysResult{static_cast<int64_t>(done), 0};
  }
  SysResult console_read(void* buffer, size_t count) override {
    return read(STDIN_FILENO, buffer, count);
  }
  bool console_is_terminal() override {
    return ::isatty(STDIN_FILENO) == 1;
  }
  void console_raw() override {
    if (terminal_raw.load() || !console_is_terminal()) return;
    if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) return;
    install_restore_handlers();
    struct termios raw = saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminal_raw.store(true);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) terminal_raw.store(false);
  }
  void console_cooked() override {
    restore_terminal();
  }

  int64_t monotonic_ns() override {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
};

}  // namespace

Os& system_os() {
  static SystemOs os;
  return os;
}

}  // namespace host::posix
