/*
 * Carries out the Os calls on the real system, turning a failed call into a result that holds its
 * errno. Most methods wrap one system call; the longer ones join several steps and undo the
 * earlier ones when a later one fails. What signal handlers need, the saved terminal state and the
 * stop descriptor, is kept outside the class, since a handler gets no object. console_raw saves
 * the terminal before changing it, and the exit and signal handlers put it back. Calls that Linux
 * alone offers have a fallback or an ENOSYS answer elsewhere.
 */
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/posix/os.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif

namespace host::posix {
namespace {

// Takes the system call's value directly, because errno has to be read before another call can
// overwrite it.
SysResult from_call(int64_t value) {
  if (value < 0) return SysResult::fail(errno);
  return SysResult{value, 0};
}

// Shared by stat and fstat, so that a path and a descriptor can be compared: the same device and
// inode mean the same file.
FileStatus to_status(const struct stat& st) {
  FileStatus status;
  status.size = st.st_size;
  status.mtime_seconds = st.st_mtime;
  status.mode = st.st_mode;
  status.uid = st.st_uid;
  status.is_directory = S_ISDIR(st.st_mode);
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  return status;
}

// The terminal state saved by console_raw, restored at exit and on signals.
struct termios saved_termios;
// True while saved_termios holds a state that still has to be put back.
std::atomic<bool> terminal_raw{false};
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// The exchange lets one caller win, so the exit handler, a signal and console_cooked do not
// restore twice for one console_raw. Without a raw terminal it does nothing. It also runs inside
// signal handlers, so it may use only calls permitted there, as tcsetattr is.
void restore_terminal() {
  if (terminal_raw.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
}

// The signal is blocked while its own handler runs, so the raised one stays pending until the
// return and then meets the default action. The parent thus sees a process ended or stopped by
// that signal, not an ordinary exit.
void restore_and_reraise(int signo) {
  restore_terminal();
  signal(signo, SIG_DFL);
  raise(signo);
}

// The static flag keeps a second console_raw from registering the exit handler again.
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

// Leaves room for the terminating zero: with a sun_path of 108 bytes, as on Linux, a path of 107
// fits and one of 108 is refused. On refusal the address is left untouched.
bool local_address(const char* path, struct sockaddr_un& address) {
  size_t length = std::strlen(path);
  if (length >= sizeof address.sun_path) return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path, length + 1);
  return true;
}

SysResult close_each_from(int lowest) {
  struct rlimit limit {};
  // Stands when the limit cannot be read or is unlimited.
  rlim_t highest = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    highest = limit.rlim_cur;
  // A huge limit would take long to walk; descriptors that high are rare.
  highest = std::min<rlim_t>(highest, 65536);
  // Numbers that are not open merely fail with EBADF, which is ignored.
  for (int fd = lowest; fd < static_cast<int>(highest); ++fd) ::close(fd);
  return SysResult{};
}

// Appends the descriptors found in the control messages to fds and closes those beyond max_fds;
// they are already open in this process and would leak otherwise.
void collect_descriptors(struct msghdr& msg, int* fds, int max_fds, int& fd_count) {
  for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // The length counts the header too. On 64-bit Linux three descriptors give 28, less 16 for the
    // header, which is 12 bytes or 3 ints.
    int count = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    for (int i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (fd_count < max_fds)
        fds[fd_count++] = fd;
      else
        ::close(fd);
    }
  }
}

#if defined(__linux__) && defined(SYS_openat2)
// Made through syscall, so a failure is -1 with errno set, as from_call expects. The size tells
// the kernel which form of open_how it is given.
long call_openat2(int dir, const char* path, struct open_how& how) {
  long fd;
  do fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Kernels before 5.6 lack openat2, and some sandboxes refuse it with
// EPERM: asked once, on a name that always opens.
bool openat2_works() {
  static const bool works = [] {
    struct open_how how = {};
    how.flags = O_PATH | O_CLOEXEC;
    long fd = call_openat2(AT_FDCWD, "/", how);
    if (fd >= 0) ::close(static_cast<int>(fd));
    // Another failure, such as running out of descriptors, still shows that the kernel knows the
    // call. The answer is kept for the life of the process.
    return fd >= 0 || (errno != ENOSYS && errno != EPERM);
  }();
  return works;
}
#endif

// Where SIGINT and SIGTERM are told; a full pipe means a stop is pending.
std::atomic<int> stop_notify_fd{-1};

// Runs as a signal handler, so it only writes one byte. The descriptor should be non-blocking, or
// a full pipe would hold the handler up. errno is put back because the signal may land between a
// failed call and the code that reads its errno.
void notify_stop(int) {
  int saved = errno;
  char c = 's';
  int fd = stop_notify_fd.load();
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, &c, 1);
    (void)ignored;
  }
  errno = saved;
}

class SystemOs final : public Os {
 public:
  // Close-on-exec is added whatever the caller asks, so that a program started later does not
  // inherit the descriptor.
  SysResult open(int dir, const char* path, int flags, int mode) override {
    return from_call(::openat(dir, path, flags | O_CLOEXEC, mode));
  }
  // May return fewer bytes than asked; zero is the end of the file. Only an interruption before
  // any byte was moved is retried.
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
  // Not retried on EINTR: Linux has released the number by then, and a second close could hit a
  // descriptor another thread has just been given.
  SysResult close(int fd) override { return from_call(::close(fd)); }
  // With no flags unlinkat removes files and refuses directories.
  SysResult unlink(int dir, const char* path) override {
    return from_call(::unlinkat(dir, path, 0));
  }
  // Both names are relative to the same directory; an existing target is replaced in one step.
  SysResult rename(int dir, const char* from, const char* to) override {
    return from_call(::renameat(dir, from, dir, to));
  }
  // Follows a symbolic link to its target, so a dangling link fails with ENOENT. On failure status
  // is not written.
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

  // ENOSYS tells the caller that the resolve rules cannot be enforced here; the path is not opened
  // without them.
  SysResult open_resolved(int dir, const char* path, int flags, int mode,
                          unsigned resolve) override {
#if defined(__linux__) && defined(SYS_openat2)
    if (!openat2_works()) return SysResult::fail(ENOSYS);
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    // Unlike open, openat2 refuses a mode that nothing is created with.
    how.mode = (flags & O_CREAT) != 0 ? static_cast<uint64_t>(mode) : 0;
    if ((resolve & kResolveNoMagicLinks) != 0) how.resolve |= RESOLVE_NO_MAGICLINKS;
    if ((resolve & kResolveInRoot) != 0) how.resolve |= RESOLVE_IN_ROOT;
    if ((resolve & kResolveBeneath) != 0) how.resolve |= RESOLVE_BENEATH;
    return from_call(call_openat2(dir, path, how));
#else
    (void)dir, (void)path, (void)flags, (void)mode, (void)resolve;
    return SysResult::fail(ENOSYS);
#endif
  }
  // The value is 1 for a file in /proc and 0 for one elsewhere.
  SysResult in_process_filesystem(int fd) override {
#if defined(__linux__)
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return SysResult::fail(errno);
    return SysResult{fs.f_type == PROC_SUPER_MAGIC ? 1 : 0, 0};
#else
    (void)fd;
    return SysResult{};
#endif
  }

  SysResult shared_create(size_t size) override {
#if defined(__linux__)
    // MFD_CLOEXEC | MFD_ALLOW_SEALING: sealed below so the peer that maps
    // it can rely on its size.
    int fd = static_cast<int>(::syscall(SYS_memfd_create, "halyard", 3u));
#else
    char name[] = "/tmp/halyard-shm-XXXXXX";
    int fd = ::mkstemp(name);
    // The open descriptor keeps the file alive without its name, so it vanishes with its last
    // user.
    if (fd >= 0) ::unlink(name);
#endif
    if (fd < 0) return SysResult::fail(errno);
    // The size has to be set before the seals, which forbid any later change of it.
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
  // The address travels as the result's value. The mapping is shared, so writes reach the other
  // processes that map the same descriptor.
  SysResult map(int fd, size_t size, bool writable) override {
    int prot = PROT_READ | (writable ? PROT_WRITE : 0);
    void* address = ::mmap(nullptr, size, prot, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) return SysResult::fail(errno);
    return SysResult{reinterpret_cast<int64_t>(address), 0};
  }
  void unmap(void* address, size_t size) override {
    ::munmap(address, size);
  }

  // Goes on after a short write until the whole buffer is out. A failure midway returns the error
  // without the count already written.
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
  // Asks about the input: redirected output does not change the answer.
  bool console_is_terminal() override {
    return ::isatty(STDIN_FILENO) == 1;
  }
  void console_raw() override {
    if (terminal_raw.load() || !console_is_terminal()) return;
    if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) return;
    install_restore_handlers();
    struct termios raw = saved_termios;
    // Signal keys stay on, so Ctrl-C still raises SIGINT and passes through the restoring handler.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // A read returns as soon as one byte is there and waits without a time limit.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Set before the terminal changes: a signal between the two lines then restores a state that
    // is merely unchanged, whereas the other order could leave the terminal raw.
    terminal_raw.store(true);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) terminal_raw.store(false);
  }
  void console_cooked() override {
    restore_terminal();
  }

  SysResult error_write(const void* buffer, size_t count) override {
    return write(STDERR_FILENO, buffer, count);
  }

  // Only differences between two readings mean anything. The seconds are widened before the
  // multiplication, so a 32-bit time_t does not overflow: 2 s and 5 ns give 2000000005.
  int64_t monotonic_ns() override {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }

  // The process's umask still takes bits away from mode; change_mode is not subject to it.
  SysResult make_directory(int dir, const char* path, int mode) override {
    return from_call(::mkdirat(dir, path, static_cast<mode_t>(mode)));
  }
  SysResult change_mode(int dir, const char* path, int mode) override {
    return from_call(::fchmodat(dir, path, static_cast<mode_t>(mode), 0));
  }
  // Does not wait: a lock held elsewhere fails at once with EWOULDBLOCK. The lock belongs to the
  // open file, so duplicates and forked children share it until the last of them is closed.
  SysResult lock(int fd) override {
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return from_call(r);
  }

  // The kernel refuses the write seal with EBUSY while a writable shared mapping exists, so such
  // mappings must be unmapped first. Afterwards no more seals can be added.
  SysResult seal_contents(int fd) override {
#if defined(__linux__) && defined(F_ADD_SEALS)
    return from_call(::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL));
#else
    (void)fd;
    return SysResult{};
#endif
  }
  // A peer that could shrink the file would make reads of the mapping past its new end raise
  // SIGBUS, hence the question before mapping.
  SysResult size_is_fixed(int fd) override {
#if defined(__linux__) && defined(F_GET_SEALS)
    int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0) return SysResult::fail(errno);
    return SysResult{(seals & F_SEAL_SHRINK) != 0 ? 1 : 0, 0};
#else
    (void)fd;
    return SysResult{1, 0};
#endif
  }

  SysResult socket_stream() override {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return SysResult::fail(errno);
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      int e = errno;
      ::close(fd);
      return SysResult::fail(e);
    }
#if defined(SO_NOSIGPIPE)
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    return SysResult{fd, 0};
  }
  // The working directory belongs to the whole process, so while dir is another directory no other
  // thread may depend on relative paths.
  SysResult bind(int sock, int dir, const char* name) override {
    struct sockaddr_un address;
    if (!local_address(name, address)) return SysResult::fail(ENAMETOOLONG);
    auto bind_here = [&] {
      return from_call(::bind(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof address));
    };
    if (dir == kCurrentDir) return bind_here();
    // No bind relative to a descriptor: stand in the directory for the call.
    int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return SysResult::fail(errno);
    SysResult result = ::fchdir(dir) == 0 ? bind_here() : SysResult::fail(errno);
    int back = ::fchdir(here);
    int e = errno;
    ::close(here);
    // Failing to return matters only if the bind itself went well; otherwise its own error is the
    // one reported.
    if (back != 0 && result.ok()) return SysResult::fail(e);
    return result;
  }
  SysResult listen(int sock, int backlog) override {
    return from_call(::listen(sock, backlog));
  }
  SysResult accept(int sock) override {
    int fd;
    do fd = ::accept(sock, nullptr, nullptr);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return SysResult::fail(errno);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return SysResult{fd, 0};
  }
  SysResult connect(int sock, const char* path) override {
    struct sockaddr_un address;
    if (!local_address(path, address)) return SysResult::fail(ENAMETOOLONG);
    return from_call(::connect(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof address));
  }
  // The descriptors travel with the data and stay open here. The value may be less than size.
  SysResult send_message(int sock, const void* data, size_t size, const int* fds,
                         int fd_count) override {
    if (fd_count < 0 || fd_count > kMaxPassedDescriptors) return SysResult::fail(EINVAL);
    struct iovec iov {
      const_cast<void*>(data), size
    };
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors)] = {};
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (fd_count > 0) {
      msg.msg_control = control;
      // The buffer length includes the padding after the data, while cmsg_len below leaves it out.
      msg.msg_controllen = CMSG_SPACE(sizeof(int) * fd_count);
      struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
      cmsg->cmsg_level = SOL_SOCKET;
      cmsg->cmsg_type = SCM_RIGHTS;
      cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fd_count);
      std::memcpy(CMSG_DATA(cmsg), fds, sizeof(int) * fd_count);
    }
    ssize_t n;
    do n = ::sendmsg(sock, &msg, kNoSignal);
    while (n < 0 && errno == EINTR);
    return from_call(n);
  }
  // On success the caller owns the first fd_count descriptors; on failure it owns none. A value of
  // zero means the peer has closed.
  SysResult receive_message(int sock, void* data, size_t size, int* fds, int max_fds,
                            int& fd_count) override {
    fd_count = 0;
    struct iovec iov {
      data, size
    };
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPassedDescriptors)] = {};
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do n = ::recvmsg(sock, &msg, kReceiveFlags);
    while (n < 0 && errno == EINTR);
    // Saved because the fcntl and close calls below may change errno.
    int e = errno;
    collect_descriptors(msg, fds, max_fds, fd_count);
    for (int i = 0; i < fd_count; ++i) ::fcntl(fds[i], F_SETFD, FD_CLOEXEC);
    // Truncated control data means some descriptors were lost, so the ones that did arrive are
    // closed and the message is refused as a whole.
    if (n < 0 || (msg.msg_flags & MSG_CTRUNC) != 0) {
      for (int i = 0; i < fd_count; ++i) {
        ::close(fds[i]);
        fds[i] = -1;
      }
      fd_count = 0;
      return SysResult::fail(n < 0 ? e : EMSGSIZE);
    }
    return SysResult{n, 0};
  }
  // Peek leaves the bytes queued and take removes them; both fail with EAGAIN when nothing is
  // there. The remaining mode waits.
  SysResult receive(int sock, void* buffer, size_t count, Receive mode) override {
    int flags = mode == Receive::kPeek   ? MSG_PEEK | MSG_DONTWAIT
                : mode == Receive::kTake ? MSG_DONTWAIT
                                         : 0;
    ssize_t n;
    do n = ::recv(sock, buffer, count, flags);
    while (n < 0 && errno == EINTR);
    return from_call(n);
  }
  // The kernel supplies the user id, so the peer cannot choose it.
  SysResult peer_user(int sock) override {
#if defined(__linux__)
    struct ucred cred {};
    socklen_t length = sizeof cred;
    if (::getsockopt(sock, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
      return SysResult::fail(errno);
    return SysResult{cred.uid, 0};
#else
    uid_t uid;
    gid_t gid;
    if (::getpeereid(sock, &uid, &gid) != 0) return SysResult::fail(errno);
    return SysResult{uid, 0};
#endif
  }
  uint32_t effective_user() override {
    return ::geteuid();
  }
  int process_id() override {
    return ::getpid();
  }
  bool process_running(int pid) override {
    if (pid <= 0) return false;
    // A refusal such as EPERM still proves that the process exists.
    if (::kill(pid, 0) != 0) return errno != ESRCH;
#if defined(__linux__)
    // An ended process that nobody has reaped yet still answers kill.
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return true;
    buffer[n] = '\0';
    // The name in parentheses may itself hold a ')', so the last one is sought. In "12 (a) b) Z 1"
    // the state after it is Z, a process that has ended.
    const char* end_of_name = std::strrchr(buffer, ')');
    return end_of_name == nullptr || end_of_name[1] != ' ' || end_of_name[2] != 'Z';
#else
    return true;
#endif
  }
  // 1500 ms becomes 1 s and 500000 us. Zero means no time limit.
  SysResult set_timeouts(int sock, int milliseconds) override {
    struct timeval tv {
      milliseconds / 1000, (milliseconds % 1000) * 1000
    };
    if (::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
        ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
      return SysResult::fail(errno);
    return SysResult{};
  }
  // An interruption comes back as EINTR and is not retried; zero means the time ran out.
  SysResult poll(struct pollfd* fds, int count, int timeout_ms) override {
    return from_call(::poll(fds, static_cast<nfds_t>(count), timeout_ms));
  }

  // fds[0] is the read end and fds[1] the write end. If either cannot be set up, both are closed.
  SysResult pipe(int fds[2], bool nonblocking) override {
    if (::pipe(fds) != 0) return SysResult::fail(errno);
    for (int i = 0; i < 2; ++i) {
      bool ok = ::fcntl(fds[i], F_SETFD, FD_CLOEXEC) == 0 &&
                (!nonblocking || ::fcntl(fds[i], F_SETFL, O_NONBLOCK) == 0);
      if (!ok) {
        int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return SysResult::fail(e);
      }
    }
    return SysResult{};
  }
  // The copy does not take over close-on-exec, so target stays open in a program started
  // afterwards.
  SysResult duplicate(int fd, int target) override {
    return from_call(::dup2(fd, target));
  }
  SysResult change_directory(const char* path) override {
    return from_call(::chdir(path));
  }
  // Returns the limit in force, capped to fit an int. A soft limit of 1024 under a hard one of
  // 4096 gives 4096, or 1024 if raising it is refused.
  SysResult raise_descriptor_limit() override {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return SysResult::fail(errno);
    if (limit.rlim_cur != limit.rlim_max) {
      struct rlimit raised = limit;
      raised.rlim_cur = limit.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    const rlim_t most = limit.rlim_cur == RLIM_INFINITY ? INT32_MAX : limit.rlim_cur;
    return SysResult{static_cast<int64_t>(std::min<rlim_t>(most, INT32_MAX)), 0};
  }
  SysResult current_directory(char* buffer, size_t size) override {
    if (::getcwd(buffer, size) == nullptr) return SysResult::fail(errno);
    // Linux names a directory outside the root "(unreachable)/...".
    if (buffer[0] != '/') return SysResult::fail(ENOENT);
    return SysResult{};
  }
  SysResult close_from(int lowest) override {
#if defined(__linux__) && defined(SYS_close_range)
    if (::syscall(SYS_close_range, static_cast<unsigned>(lowest), ~0u, 0u) == 0) return SysResult{};
#endif
    // Reached also when the kernel does not know close_range.
    return close_each_from(lowest);
  }
  // The value is 0 in the child and the child's id in the parent.
  SysResult fork() override {
    return from_call(::fork());
  }
  SysResult wait_child(int pid) override {
    int status = 0;
    pid_t r;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0) return SysResult::fail(errno);
    if (WIFEXITED(status)) return SysResult{WEXITSTATUS(status), 0};
    // Follows the shell's convention: an exit status of 3 gives 3, and an end by SIGKILL, signal
    // 9, gives 137.
    return SysResult{128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0), 0};
  }
  // Fails with EPERM in a process group leader; a freshly forked child is not one.
  SysResult new_session() override {
    return from_call(::setsid());
  }
  // Skips the exit handlers and stdio flushing, so restore_terminal does not run here.
  [[noreturn]] void exit_now(int status) override {
    ::_exit(status);
  }
  // A negative descriptor brings back the default actions of SIGINT and SIGTERM. SIGPIPE is
  // ignored either way, so writing to a closed pipe fails with EPIPE instead of ending the
  // process.
  SysResult on_stop_signals(int notify_fd) override {
    stop_notify_fd.store(notify_fd);
    struct sigaction action {};
    action.sa_handler = notify_fd >= 0 ? notify_stop : SIG_DFL;
    sigemptyset(&action.sa_mask);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGINT, &action, nullptr) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0 ||
        ::sigaction(SIGPIPE, &ignore, nullptr) != 0)
      return SysResult::fail(errno);
    return SysResult{};
  }

  SysResult start_thread(Thread& thread, void* (*entry)(void*), void* argument) override {
    // pthread_create returns its error and does not set errno.
    int e = ::pthread_create(&thread.id, nullptr, entry, argument);
    return e == 0 ? SysResult{} : SysResult::fail(e);
  }
  void join_thread(Thread& thread) override {
    ::pthread_join(thread.id, nullptr);
  }

  // Sleeps only while the word still equals expected; a negative timeout waits without limit. A
  // return does not prove that the word changed, so the caller has to check it again. 2500 ms
  // becomes 2 s and 500000000 ns.
  SysResult futex_wait(std::atomic<uint32_t>& word, uint32_t expected, int timeout_ms) override {
#if defined(__linux__)
    struct timespec timeout {
      timeout_ms / 1000, (timeout_ms % 1000) * 1000000L
    };
    // The word lives in memory shared between processes: no private futex.
    return from_call(::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected,
                               timeout_ms < 0 ? nullptr : &timeout, nullptr, 0));
#else
    (void)timeout_ms;
    if (word.load() == expected) {
      struct timespec pause {
        0, 200000
      };
      nanosleep(&pause, nullptr);
    }
    return SysResult{};
#endif
  }
  // Wakes at most one waiter. The word has to be changed before this call, or the waiter would
  // find the old value and sleep again.
  SysResult futex_wake(std::atomic<uint32_t>& word) override {
#if defined(__linux__)
    return from_call(::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, 1,
                               nullptr, nullptr, 0));
#else
    (void)word;
    return SysResult{};
#endif
  }

 private:
#if defined(MSG_NOSIGNAL)
  static constexpr int kNoSignal = MSG_NOSIGNAL;
#else
  static constexpr int kNoSignal = 0;  // SO_NOSIGPIPE on the socket instead
#endif
#if defined(MSG_CMSG_CLOEXEC)
  // Sets close-on-exec as the descriptors arrive, leaving no gap for a fork in another thread.
  // Waiting for the full size can still end early at a signal, an error or the peer's close.
  static constexpr int kReceiveFlags = MSG_CMSG_CLOEXEC | MSG_WAITALL;
#else
  static constexpr int kReceiveFlags = MSG_WAITALL;
#endif
};

}  // namespace

// Built on the first call and shared by later callers, who must not delete it.
Os& system_os() {
  static SystemOs os;
  return os;
}

}  // namespace host::posix
