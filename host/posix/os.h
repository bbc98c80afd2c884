// The POSIX system as the resident, its link and the host layer use it:
// descriptors, shared memory, sockets, locks, processes, threads, console
// and clock. Everything that can fail goes through here, so tests can swap
// in a FakeOs and fail any single call. Differences between the POSIX
// systems are settled behind this interface, nowhere else.
#pragma once

#include <poll.h>
#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host::posix {

// A system call's answer: value >= 0 on success (a descriptor, a count, a
// position), or error != 0 holding the errno of the failure.
struct SysResult {
  int64_t value = 0;
  int error = 0;
  bool ok() const { return error == 0; }
  static SysResult fail(int e) { return SysResult{-1, e}; }
};

struct FileStatus {
  int64_t size = 0;
  int64_t mtime_seconds = 0;  // last write, whole seconds
  uint32_t mode = 0;
  uint32_t uid = 0;
  bool is_directory = false;
  // Which file it is: two statuses of the same file have the same pair.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// Where a file call looks relative names up: a directory descriptor, or the
// process's current directory.
constexpr int kCurrentDir = -100;  // AT_FDCWD on Linux and macOS alike

enum class Op {
  kOpen,
  kRead,
  kWrite,
  kSeek,
  kSync,
  kTruncate,
  kClose,
  kUnlink,
  kRename,
  kStat,
  kFstat,
  kSharedCreate,
  kMap,
  kConsoleWrite,
  kConsoleRead,
  kErrorWrite,
  kMakeDirectory,
  kChangeMode,
  kLock,
  kSeal,
  kSealCheck,
  kSocket,
  kBind,
  kListen,
  kAccept,
  kConnect,
  kSendMessage,
  kReceiveMessage,
  kReceive,
  kPeerUser,
  kSetTimeouts,
  kPoll,
  kPipe,
  kDuplicate,
  kChangeDirectory,
  kCurrentDirectory,
  kCloseFrom,
  kDescriptorLimit,
  kFork,
  kWaitChild,
  kNewSession,
  kStopSignals,
  kThreadStart,
  kFutexWait,
  kFutexWake,
  kOpenResolved,
  kFileSystem,
  kCount
};

// Limits on how Os::open_resolved walks a name.
enum Resolve : unsigned {
  // A link that names no path (those in /proc/<pid>/fd, cwd, root) fails
  // with ELOOP.
  kResolveNoMagicLinks = 1,
  // dir stands for "/": absolute names and links resolve from it, and ".."
  // does not climb above it.
  kResolveInRoot = 2,
  // Names may not leave dir: ".." above it, an absolute name or link fails
  // with EXDEV. Not with kResolveInRoot.
  kResolveBeneath = 4,
};

// A thread started by Os::start_thread, to be joined once.
struct Thread {
  pthread_t id{};
};

enum class Receive { kWait, kTake, kPeek };

// The largest number of descriptors one message carries.
constexpr int kMaxPassedDescriptors = 4;

class Os {
 public:
  virtual ~Os() = default;

  // Files. flags and mode are those of open(2).
  virtual SysResult open(int dir, const char* path, int flags, int mode) = 0;
  virtual SysResult read(int fd, void* buffer, size_t count) = 0;
  virtual SysResult write(int fd, const void* buffer, size_t count) = 0;
  virtual SysResult seek(int fd, int64_t offset, int whence) = 0;
  virtual SysResult sync(int fd) = 0;
  // Cuts or extends the file to length bytes.
  virtual SysResult truncate(int fd, int64_t length) = 0;
  virtual SysResult close(int fd) = 0;
  virtual SysResult unlink(int dir, const char* path) = 0;
  virtual SysResult rename(int dir, const char* from, const char* to) = 0;
  virtual SysResult stat(int dir, const char* path, FileStatus& status) = 0;
  virtual SysResult fstat(int fd, FileStatus& status) = 0;
  // open under the limits of resolve (Resolve bits); ENOSYS where the
  // system cannot walk a name so (before Linux 5.6, and off Linux).
  virtual SysResult open_resolved(int dir, const char* path, int flags, int mode,
                                  unsigned resolve) = 0;
  // value 1 when fd lies in a process file system (/proc), else 0.
  virtual SysResult in_process_filesystem(int fd) = 0;

  // Shared memory: an anonymous file of the given size that can be mapped by
  // this process and handed to another over a socket.
  virtual SysResult shared_create(size_t size) = 0;
  // Maps fd; on success value is the address.
  virtual SysResult map(int fd, size_t size, bool writable) = 0;
  virtual void unmap(void* address, size_t size) = 0;

  // Console: standard output and standard input.
  virtual SysResult console_write(const void* buffer, size_t count) = 0;
  virtual SysResult console_read(void* buffer, size_t count) = 0;
  virtual bool console_is_terminal() = 0;
  // Turns echo and line buffering off while a single key is read; the
  // terminal is restored by console_cooked, at exit and on fatal signals.
  virtual void console_raw() = 0;
  virtual void console_cooked() = 0;

  // Standard error, for the resident's log.
  virtual SysResult error_write(const void* buffer, size_t count) = 0;

  // Clock: a monotonic count of nanoseconds.
  virtual int64_t monotonic_ns() = 0;

  // Directories and locks.
  virtual SysResult make_directory(int dir, const char* path, int mode) = 0;
  virtual SysResult change_mode(int dir, const char* path, int mode) = 0;
  // Takes the exclusive lock of an open file, or fails with EWOULDBLOCK
  // when another open file description holds it. Released by close.
  virtual SysResult lock(int fd) = 0;

  // Seals shared memory against writes, for good, where the system can.
  virtual SysResult seal_contents(int fd) = 0;
  // value 1 when shared memory cannot shrink under its mappings (sealed, or
  // a system without seals), 0 when it could.
  virtual SysResult size_is_fixed(int fd) = 0;

  // Local stream sockets. Names are bound relative to dir.
  virtual SysResult socket_stream() = 0;
  virtual SysResult bind(int sock, int dir, const char* name) = 0;
  virtual SysResult listen(int sock, int backlog) = 0;
  virtual SysResult accept(int sock) = 0;
  virtual SysResult connect(int sock, const char* path) = 0;
  // Sends size bytes and up to kMaxPassedDescriptors descriptors in one
  // message; value is the count of bytes sent. Never raises SIGPIPE.
  virtual SysResult send_message(int sock, const void* data, size_t size, const int* fds,
                                 int fd_count) = 0;
  // Receives up to size bytes (all of them unless the stream ends) and up
  // to max_fds descriptors, fd_count set; descriptors beyond max_fds, or
  // of a message cut short, are closed.
  virtual SysResult receive_message(int sock, void* data, size_t size, int* fds, int max_fds,
                                    int& fd_count) = 0;
  // What is there to read, at most count bytes: waiting for it, or taking
  // it or only looking at it without waiting (EAGAIN when nothing is there).
  virtual SysResult receive(int sock, void* buffer, size_t count, Receive mode) = 0;
  // The user id of the peer of a connected socket.
  virtual SysResult peer_user(int sock) = 0;
  virtual uint32_t effective_user() = 0;
  virtual int process_id() = 0;
  // False once the process has ended (a zombie counts as ended).
  virtual bool process_running(int pid) = 0;
  virtual SysResult set_timeouts(int sock, int milliseconds) = 0;
  // poll(2); a negative timeout waits for ever.
  virtual SysResult poll(struct pollfd* fds, int count, int timeout_ms) = 0;

  // Processes.
  virtual SysResult pipe(int fds[2], bool nonblocking) = 0;
  virtual SysResult duplicate(int fd, int target) = 0;
  virtual SysResult change_directory(const char* path) = 0;
  // The current directory's name from this process's root, NUL-ended;
  // fails when it lies outside that root.
  virtual SysResult current_directory(char* buffer, size_t size) = 0;
  // Closes every descriptor from lowest up.
  virtual SysResult close_from(int lowest) = 0;
  // Raises the limit on open descriptors as far as it may go; value is
  // the limit then.
  virtual SysResult raise_descriptor_limit() = 0;
  virtual SysResult fork() = 0;
  // Waits for a child to end; value is its exit status, or 128 + the signal
  // that ended it.
  virtual SysResult wait_child(int pid) = 0;
  virtual SysResult new_session() = 0;
  // Ends the process at once, without running exit handlers.
  [[noreturn]] virtual void exit_now(int status) = 0;
  // From now on SIGINT and SIGTERM write one byte to notify_fd, and SIGPIPE
  // is ignored; notify_fd -1 gives SIGINT and SIGTERM their default again.
  virtual SysResult on_stop_signals(int notify_fd) = 0;

  // Threads.
  virtual SysResult start_thread(Thread& thread, void* (*entry)(void*), void* argument) = 0;
  virtual void join_thread(Thread& thread) = 0;

  // A word shared between processes: wait sleeps while it holds expected,
  // until woken or timeout_ms (negative: no timeout) passed.
  virtual SysResult futex_wait(std::atomic<uint32_t>& word, uint32_t expected, int timeout_ms) = 0;
  virtual SysResult futex_wake(std::atomic<uint32_t>& word) = 0;
};

// The process's real host.
Os& system_os();

// Console helpers built on the interface.
void write_text(Os& host, const std::string& text);
// Reads one line without its line end (LF or CR LF). False at end of input
// before any byte of a line.
bool read_line(Os& host, std::string& line);
// Reads one key: raw mode on a terminal, the next byte otherwise. -1 at end.
int read_key(Os& host);

}  // namespace host::posix
