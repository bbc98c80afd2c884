// The operating system as the programs see it, on every platform: the
// console, files named as the user gave them, and one large memory block.
// Freestanding: no exceptions, no heap. Each platform implements it in its
// own folder (posix/, dos/); tests fail any single call through a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "protocol/failure.h"

namespace host {

// What went wrong, in the terms that both platforms share.
using Error = protocol::Error;

struct Status {
  Error error = Error::kNone;
  int code = 0;  // the platform's own number for it (errno, a DOS error code)
  constexpr bool ok() const { return error == Error::kNone; }
};

template <class T>
struct Result {
  T value{};
  Status status;
  constexpr bool ok() const { return status.ok(); }
};

inline constexpr Status fail(Error error, int code = 0) {
  return Status{error, code};
}

// The command-line arguments without the program name.
using Args = std::span<const char* const>;

using File = int32_t;
inline constexpr File kNoFile = -1;

enum class Open : uint8_t {
  kRead,       // an existing file, for reading
  kReadWrite,  // an existing file, for reading and writing
  kWrite,      // an existing file, for writing; nothing is cut
  kCreate,     // a new file, or an existing one emptied, for writing
  kCreateNew,  // a new file that must not exist yet, for writing
};

enum class Origin : uint8_t { kStart, kCurrent, kEnd };

struct FileInfo {
  int64_t size = 0;
  // Last write, in seconds of the platform's own epoch: comparable with
  // another stamp of the same platform, nothing more.
  int64_t mtime = 0;
  bool is_directory = false;
};

// A block of memory that may lie outside the program's data segment, as on
// DOS: reached only through the Host calls below.
struct Block {
  uintptr_t id = 0;
  uint32_t size = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // Console. Output is written as given ("\n" becomes the platform's line
  // end); console_read gives 0 at the end of input.
  virtual Result<size_t> console_write(const void* bytes, size_t count) = 0;
  virtual Result<size_t> console_read(void* bytes, size_t count) = 0;
  // One key without echo; -1 at the end of input.
  virtual int read_key() = 0;
  virtual bool console_is_terminal() = 0;

  // Files, named as the user gave them, relative to the current directory.
  virtual Result<File> open(const char* name, Open mode) = 0;
  virtual Result<size_t> read(File file, void* bytes, size_t count) = 0;
  virtual Result<size_t> write(File file, const void* bytes, size_t count) = 0;
  virtual Result<int64_t> seek(File file, int64_t offset, Origin origin) = 0;
  virtual Status close(File file) = 0;
  virtual Status remove(const char* name) = 0;
  virtual Result<FileInfo> info(const char* name) = 0;
  virtual Result<FileInfo> info(File file) = 0;

  // A file that will take the place of `name` only when committed: until
  // then an earlier file of that name stays as it was, and a discarded or
  // interrupted replacement leaves nothing behind in its place.
  virtual Result<File> create_replacement(const char* name) = 0;
  // Puts the written file safely in place of `name` and closes it.
  virtual Status commit_replacement(File file, const char* name) = 0;
  virtual void discard_replacement(File file, const char* name) = 0;

  // Memory: one zero-filled block, given back with release.
  virtual Result<Block> allocate(uint32_t size) = 0;
  virtual void release(Block block) = 0;
  virtual void block_get(Block block, uint32_t offset, void* bytes, size_t count) = 0;
  virtual void block_put(Block block, uint32_t offset, const void* bytes, size_t count) = 0;
  // Moves file bytes straight into or out of a block.
  virtual Result<size_t> read_block(File file, Block block, uint32_t offset, uint32_t count) = 0;
  virtual Result<size_t> write_block(File file, Block block, uint32_t offset, uint32_t count) = 0;
};

// The program's real host.
Host& system_host();

// Console helpers built on the interface.
void write_text(Host& host, std::string_view text);
// Reads one line without its line end (LF, CR LF), keeping at most
// line.size() bytes of it and dropping the rest. False at the end of input
// before any byte of a line.
bool read_line(Host& host, std::span<char> line, size_t& length);

}  // namespace host
