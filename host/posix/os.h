// The POSIX system as the resident, its link and the host layer use it:
// descriptors, shared memory, console and clock. Everything that can fail
// goes through here, so tests can swap in a FakeOs and fail any single call.
#pragma once

#include <sys/types.h>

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
  kCount
};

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

  // Clock: a monotonic count of nanoseconds.
  virtual int64_t monotonic_ns() = 0;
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
