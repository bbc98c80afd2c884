// The host operating system as the programs see it: files, shared memory,
// console and clock. Everything that can fail goes through here, so tests can
// swap in a FakeHost and fail any single call.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// A system call's answer: value >= 0 on success (a descriptor, a count, a
// position), or error != 0 holding the errno of the failure.
struct Result {
  int64_t value = 0;
  int error = 0;
  bool ok() const { return error == 0; }
  static Result fail(int e) { return Result{-1, e}; }
};

struct FileStatus {
  int64_t size = 0;
  int64_t mtime_seconds = 0;  // last write, whole seconds
  uint32_t mode = 0;
  uint32_t uid = 0;
  bool is_directory = false;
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
  kClose,
  kUnlink,
  kRename,
  kStat,
  kFstat,
  kSharedCreate,
  kMap,
  kConsoleWrite,
  kConsoleRead,
  kCount
};

class Host {
 public:
  virtual ~Host() = default;

  // Files. flags and mode are those of open(2).
  virtual Result open(int dir, const char* path, int flags, int mode) = 0;
  virtual Result read(int fd, void* buffer, size_t count) = 0;
  virtual Result write(int fd, const void* buffer, size_t count) = 0;
  virtual Result seek(int fd, int64_t offset, int whence) = 0;
  virtual Result sync(int fd) = 0;
  virtual Result close(int fd) = 0;
  virtual Result unlink(int dir, const char* path) = 0;
  virtual Result rename(int dir, const char* from, const char* to) = 0;
  virtual Result stat(int dir, const char* path, FileStatus& status) = 0;
  virtual Result fstat(int fd, FileStatus& status) = 0;

  // Shared memory: an anonymous file of the given size that can be mapped by
  // this process and handed to another over a socket.
  virtual Result shared_create(size_t size) = 0;
  // Maps fd; on success value is the address.
  virtual Result map(int fd, size_t size, bool writable) = 0;
  virtual void unmap(void* address, size_t size) = 0;

  // Console: standard output and standard input.
  virtual Result console_write(const void* buffer, size_t count) = 0;
  virtual Result console_read(void* buffer, size_t count) = 0;
  virtual bool console_is_terminal() = 0;
  // Turns echo and line buffering off while a single key is read; the
  // terminal is restored by console_cooked, at exit and on fatal signals.
  virtual void console_raw() = 0;
  virtual void console_cooked() = 0;

  // Clock: a monotonic count of nanoseconds.
  virtual int64_t monotonic_ns() = 0;
};

// The process's real host.
Host& system_host();

// Console helpers built on the interface.
void write_text(Host& host, const std::string& text);
// Reads one line without its line end (LF or CR LF). False at end of input
// before any byte of a line.
bool read_line(Host& host, std::string& line);
// Reads one key: raw mode on a terminal, the next byte otherwise. -1 at end.
int read_key(Host& host);

}  // namespace host
