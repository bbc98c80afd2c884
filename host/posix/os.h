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

// Every call of the two interfaces below, one line each: X(op, name,
// (parameters), (arguments), refused). op names the call for fault
// injection; refused is what a host that provides no such call answers.
// The resident's file backend and the programs' host use the file calls;
// the resident, its link and its command line the system calls as well.

// Files. flags and mode are those of open(2). truncate cuts or extends the
// file to length bytes. open_resolved opens under the limits of resolve
// (Resolve bits), ENOSYS where the system cannot walk a name so (before
// Linux 5.6, and off Linux). in_process_filesystem: value 1 when fd lies in
// a process file system (/proc), else 0. Console: standard output and
// standard input; error_write writes standard error, the resident's log.
#define HOST_POSIX_FILE_CALLS(X)                                                             \
  X(kOpen, open, (int dir, const char* path, int flags, int mode), (dir, path, flags, mode), \
    SysResult::fail(ENOSYS))                                                                 \
  X(kRead, read, (int fd, void* buffer, size_t count), (fd, buffer, count),                  \
    SysResult::fail(ENOSYS))                                                                 \
  X(kWrite, write, (int fd, const void* buffer, size_t count), (fd, buffer, count),          \
    SysResult::fail(ENOSYS))                                                                 \
  X(kSeek, seek, (int fd, int64_t offset, int whence), (fd, offset, whence),                 \
    SysResult::fail(ENOSYS))                                                                 \
  X(kSync, sync, (int fd), (fd), SysResult::fail(ENOSYS))                                    \
  X(kTruncate, truncate, (int fd, int64_t length), (fd, length), SysResult::fail(ENOSYS))    \
  X(kClose, close, (int fd), (fd), SysResult::fail(ENOSYS))                                  \
  X(kUnlink, unlink, (int dir, const char* path), (dir, path), SysResult::fail(ENOSYS))      \
  X(kRename, rename, (int dir, const char* from, const char* to), (dir, from, to),           \
    SysResult::fail(ENOSYS))                                                                 \
  X(kStat, stat, (int dir, const char* path, FileStatus& status), (dir, path, status),       \
    SysResult::fail(ENOSYS))                                                                 \
  X(kFstat, fstat, (int fd, FileStatus& status), (fd, status), SysResult::fail(ENOSYS))      \
  X(kOpenResolved, open_resolved,                                                            \
    (int dir, const char* path, int flags, int mode, unsigned resolve),                      \
    (dir, path, flags, mode, resolve), open(dir, path, flags, mode))                         \
  X(kFileSystem, in_process_filesystem, (int fd), (fd), SysResult{})                         \
  X(kConsoleWrite, console_write, (const void* buffer, size_t count), (buffer, count),       \
    SysResult::fail(ENOSYS))                                                                 \
  X(kConsoleRead, console_read, (void* buffer, size_t count), (buffer, count),               \
    SysResult::fail(ENOSYS))                                                                 \
  X(kErrorWrite, error_write, (const void* buffer, size_t count), (buffer, count),           \
    SysResult::fail(ENOSYS))

// Calls that cannot fail: X(type, name, (parameters), (arguments),
// refused). console_raw turns echo and line buffering off while a single key
// is read; console_cooked restores the terminal, as exit and fatal signals
// do.
#define HOST_POSIX_FILE_SURE_CALLS(X)         \
  X(bool, console_is_terminal, (), (), false) \
  X(void, console_raw, (), (), void())        \
  X(void, console_cooked, (), (), void())

// Directories and locks: lock takes the exclusive lock of an open file, or
// fails with EWOULDBLOCK when another open file description holds it;
// close releases it.
//
// Shared memory: shared_create makes an anonymous file of the given size
// that can be mapped by this process and handed to another over a socket;
// map maps it, value the address. seal_contents seals it against writes,
// for good, where the system can; size_is_fixed: value 1 when it cannot
// shrink under its mappings (sealed, or a system without seals), 0 when it
// could.
//
// Local stream sockets, names bound relative to dir. send_message sends
// size bytes and up to kMaxPassedDescriptors descriptors in one message,
// value the count of bytes sent, never raising SIGPIPE. receive_message
// receives up to size bytes (all of them unless the stream ends) and up to
// max_fds descriptors, fd_count set; descriptors beyond max_fds, or of a
// message cut short, are closed. receive: what is there to read, at most
// count bytes: waiting for it, or taking it or only looking at it without
// waiting (EAGAIN when nothing is there). peer_user: the user id of the
// peer of a connected socket. poll is poll(2); a negative timeout waits for
// ever.
//
// Processes: current_directory writes the current directory's name from
// the process's root, NUL-ended, and fails where it lies outside that root;
// raise_descriptor_limit raises the limit on open descriptors as far as it
// may go, value the limit then. close_from closes every descriptor from
// lowest up; wait_child
// waits for a child to end, value its exit status or 128 + the signal that
// ended it. on_stop_signals: from now on SIGINT and SIGTERM write one byte
// to notify_fd and SIGPIPE is ignored; notify_fd -1 gives SIGINT and
// SIGTERM their default again.
//
// Threads, and a word shared between processes: futex_wait sleeps while it
// holds expected, until woken or timeout_ms (negative: no timeout) passed.
#define HOST_POSIX_SYSTEM_CALLS(X)                                                             \
  X(kMakeDirectory, make_directory, (int dir, const char* path, int mode), (dir, path, mode),  \
    SysResult::fail(ENOSYS))                                                                   \
  X(kChangeMode, change_mode, (int dir, const char* path, int mode), (dir, path, mode),        \
    SysResult::fail(ENOSYS))                                                                   \
  X(kLock, lock, (int fd), (fd), SysResult::fail(ENOSYS))                                      \
  X(kSharedCreate, shared_create, (size_t size), (size), SysResult::fail(ENOSYS))              \
  X(kMap, map, (int fd, size_t size, bool writable), (fd, size, writable),                     \
    SysResult::fail(ENOSYS))                                                                   \
  X(kSeal, seal_contents, (int fd), (fd), SysResult::fail(ENOSYS))                             \
  X(kSealCheck, size_is_fixed, (int fd), (fd), SysResult::fail(ENOSYS))                        \
  X(kSocket, socket_stream, (), (), SysResult::fail(ENOSYS))                                   \
  X(kBind, bind, (int sock, int dir, const char* name), (sock, dir, name),                     \
    SysResult::fail(ENOSYS))                                                                   \
  X(kListen, listen, (int sock, int backlog), (sock, backlog), SysResult::fail(ENOSYS))        \
  X(kAccept, accept, (int sock), (sock), SysResult::fail(ENOSYS))                              \
  X(kConnect, connect, (int sock, const char* path), (sock, path), SysResult::fail(ENOSYS))    \
  X(kSendMessage, send_message,                                                                \
    (int sock, const void* data, size_t size, const int* fds, int fd_count),                   \
    (sock, data, size, fds, fd_count), SysResult::fail(ENOSYS))                                \
  X(kReceiveMessage, receive_message,                                                          \
    (int sock, void* data, size_t size, int* fds, int max_fds, int& fd_count),                 \
    (sock, data, size, fds, max_fds, fd_count), SysResult::fail(ENOSYS))                       \
  X(kReceive, receive, (int sock, void* buffer, size_t count, Receive mode),                   \
    (sock, buffer, count, mode), SysResult::fail(ENOSYS))                                      \
  X(kPeerUser, peer_user, (int sock), (sock), SysResult::fail(ENOSYS))                         \
  X(kSetTimeouts, set_timeouts, (int sock, int milliseconds), (sock, milliseconds),            \
    SysResult::fail(ENOSYS))                                                                   \
  X(kPoll, poll, (struct pollfd * fds, int count, int timeout_ms), (fds, count, timeout_ms),   \
    SysResult::fail(ENOSYS))                                                                   \
  X(kPipe, pipe, (int fds[2], bool nonblocking), (fds, nonblocking), SysResult::fail(ENOSYS))  \
  X(kDuplicate, duplicate, (int fd, int target), (fd, target), SysResult::fail(ENOSYS))        \
  X(kChangeDirectory, change_directory, (const char* path), (path), SysResult::fail(ENOSYS))   \
  X(kCurrentDirectory, current_directory, (char* buffer, size_t size), (buffer, size),         \
    SysResult::fail(ENOSYS))                                                                   \
  X(kDescriptorLimit, raise_descriptor_limit, (), (), SysResult::fail(ENOSYS))                 \
  X(kCloseFrom, close_from, (int lowest), (lowest), SysResult::fail(ENOSYS))                   \
  X(kFork, fork, (), (), SysResult::fail(ENOSYS))                                              \
  X(kWaitChild, wait_child, (int pid), (pid), SysResult::fail(ENOSYS))                         \
  X(kNewSession, new_session, (), (), SysResult::fail(ENOSYS))                                 \
  X(kStopSignals, on_stop_signals, (int notify_fd), (notify_fd), SysResult::fail(ENOSYS))      \
  X(kThreadStart, start_thread, (Thread & thread, void* (*entry)(void*), void* argument),      \
    (thread, entry, argument), SysResult::fail(ENOSYS))                                        \
  X(kFutexWait, futex_wait, (std::atomic<uint32_t> & word, uint32_t expected, int timeout_ms), \
    (word, expected, timeout_ms), SysResult::fail(ENOSYS))                                     \
  X(kFutexWake, futex_wake, (std::atomic<uint32_t> & word), (word), SysResult::fail(ENOSYS))

// process_running is false once the process has ended (a zombie counts as
// ended); monotonic_ns is a monotonic count of nanoseconds.
#define HOST_POSIX_SYSTEM_SURE_CALLS(X)                                 \
  X(void, unmap, (void* address, size_t size), (address, size), void()) \
  X(uint32_t, effective_user, (), (), 0)                                \
  X(int, process_id, (), (), 0)                                         \
  X(bool, process_running, (int pid), (pid), false)                     \
  X(void, join_thread, (Thread & thread), (thread), void())             \
  X(int64_t, monotonic_ns, (), (), 0)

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

#define HOST_POSIX_OP(op, name, parameters, arguments, refused) op,
enum class Op {
  HOST_POSIX_FILE_CALLS(HOST_POSIX_OP) HOST_POSIX_SYSTEM_CALLS(HOST_POSIX_OP) kCount
};
#undef HOST_POSIX_OP

#define HOST_POSIX_DECLARE(op, name, parameters, arguments, refused) \
  virtual SysResult name parameters = 0;
#define HOST_POSIX_DECLARE_SURE(type, name, parameters, arguments, refused) \
  virtual type name parameters = 0;

// What the programs' host needs of the system: files and the console.
class FileOs {
 public:
  virtual ~FileOs() = default;
  HOST_POSIX_FILE_CALLS(HOST_POSIX_DECLARE)
  HOST_POSIX_FILE_SURE_CALLS(HOST_POSIX_DECLARE_SURE)
};

// What the resident, its link and its command line need besides:
// directories, locks, shared memory, sockets, processes and threads.
class Os : public FileOs {
 public:
  HOST_POSIX_SYSTEM_CALLS(HOST_POSIX_DECLARE)
  HOST_POSIX_SYSTEM_SURE_CALLS(HOST_POSIX_DECLARE_SURE)
  // Ends the process at once, without running exit handlers.
  [[noreturn]] virtual void exit_now(int status) = 0;
};

#undef HOST_POSIX_DECLARE
#undef HOST_POSIX_DECLARE_SURE

// The process's real host.
Os& system_os();

// Console helpers built on the interface.
void write_text(FileOs& host, const std::string& text);
// Reads one line without its line end (LF or CR LF). False at end of input
// before any byte of a line.
bool read_line(FileOs& host, std::string& line);
// Reads one key: raw mode on a terminal, the next byte otherwise. -1 at end.
int read_key(FileOs& host);

}  // namespace host::posix
