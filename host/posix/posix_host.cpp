/*
 * Implements the programs' host on top of the os_ interface, turning each SysResult into a Status
 * or Result with a portable error code. File handles are the descriptors themselves, and block ids
 * are heap addresses. A file is replaced in two stages: create_replacement opens a temporary file
 * beside the old one and records its name in replacements_ under the descriptor, then either
 * commit_replacement renames it into place or discard_replacement deletes it. Both end the entry
 * and close the descriptor, so the caller must not close it separately.
 */
#include "host/posix/posix_host.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host::posix {
namespace {

constexpr int kMaxReplacementTries = 100;
constexpr unsigned char kEndOfTransmission = 4;  // Ctrl-D
constexpr unsigned char kSubstitute = 26;        // Ctrl-Z

Status status_of(const SysResult& r) {
  if (r.ok()) return {};
  return fail(error_for_errno(r.error), r.error);
}

// On failure the value is T{} and not the -1 of the SysResult, which as a size_t would look like a
// huge count.
template <class T>
host::Result<T> value_of(const SysResult& r) {
  if (!r.ok()) return {T{}, status_of(r)};
  return {static_cast<T>(r.value), {}};
}

int flags_for(Open mode) {
  switch (mode) {
    case Open::kRead:
      return O_RDONLY;
    case Open::kReadWrite:
      return O_RDWR;
    case Open::kWrite:
      return O_WRONLY;
    case Open::kCreate:
      return O_WRONLY | O_CREAT | O_TRUNC;
    // O_EXCL makes the open fail with EEXIST when the name is taken, so an existing file is never
    // truncated by this mode.
    case Open::kCreateNew:
      return O_WRONLY | O_CREAT | O_EXCL;
  }
  return O_RDONLY;
}

FileInfo to_info(const FileStatus& status) {
  return FileInfo{status.size, status.mtime_seconds, status.is_directory};
}

// Undoes the cast made in allocate, so only a block that came from there may be passed.
uint8_t* block_bytes(Block block) {
  return reinterpret_cast<uint8_t*>(block.id);
}

// The name of the n-th replacement file of `name` made by this process.
std::string replacement_name(const char* name, int n) {
  // For "a.txt", process 812 and n 0 this gives ".a.txt.812.0.tmp"; replacement_owner parses the
  // same form, so the two must change together.
  return std::string(".") + name + "." + std::to_string(::getpid()) + "." + std::to_string(n) +
         ".tmp";
}

// The process that made a replacement file of `name`, read from its name
// (".NAME.<pid>.<n>.tmp"); 0 when `entry` is not one.
pid_t replacement_owner(std::string_view entry, const char* name) {
  const std::string prefix = std::string(".") + name + ".";
  constexpr std::string_view kSuffix = ".tmp";
  // The length must exceed prefix and suffix together, which keeps them from overlapping and
  // leaves at least one character between them.
  if (entry.size() <= prefix.size() + kSuffix.size() || entry.substr(0, prefix.size()) != prefix ||
      entry.substr(entry.size() - kSuffix.size()) != kSuffix)
    return 0;
  std::string_view middle =
      entry.substr(prefix.size(), entry.size() - prefix.size() - kSuffix.size());
  const size_t dot = middle.find('.');
  // Both numbers must be present: "812.0" passes, while ".0", "812." and "812" are refused.
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == middle.size()) return 0;
  // Only the first dot is exempt, so a second dot or a sign also rules the name out.
  for (size_t i = 0; i < middle.size(); ++i)
    if (i != dot && (middle[i] < '0' || middle[i] > '9')) return 0;
  int64_t pid = 0;
  for (char c : middle.substr(0, dot)) {
    pid = pid * 10 + (c - '0');
    // Tested after each digit, so a long run of digits stops here well before the 64-bit sum could
    // overflow.
    if (pid > INT32_MAX) return 0;
  }
  return static_cast<pid_t>(pid);
}

// Signal 0 delivers nothing and only checks that the process exists. EPERM means that it exists
// under another user, so ESRCH alone counts as gone.
bool process_is_gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the replacement files of `name` that runs killed before they could
// commit or discard them left behind: those whose process is gone. Best
// effort: a directory that cannot be listed is left as it is.
void remove_stale_replacements(FileOs& os, const char* name) {
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return;
  // Names are collected first and unlinked after the listing is closed, so the directory does not
  // change under readdir.
  std::vector<std::string> stale;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = replacement_owner(entry->d_name, name);
    // This process's own files are spared, since another replacement of the same name may still be
    // open.
    if (owner > 0 && owner != self && process_is_gone(owner)) stale.emplace_back(entry->d_name);
  }
  (void)::closedir(dir);
  for (const std::string& leftover : stale) (void)os.unlink(kCurrentDir, leftover.c_str());
}

}  // namespace

// Groups errno values into the portable codes; status_of passes the errno along as well, so the
// detail lost here still reaches the caller.
Error error_for_errno(int error) {
  switch (error) {
    case 0:
      return Error::kNone;
    case ENOENT:
      return Error::kNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return Error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return Error::kAccessDenied;
    case EEXIST:
      return Error::kExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Error::kNoSpace;
    case EIO:
      return Error::kIo;
    case EMFILE:
    case ENFILE:
      return Error::kTooManyOpen;
    case ENOMEM:
      return Error::kNoMemory;
    case EBADF:
      return Error::kBadHandle;
    case EFAULT:
      return Error::kBadPointer;
    case EINVAL:
      return Error::kInvalid;
    default:
      return Error::kOther;
  }
}

host::Result<size_t> PosixHost::console_write(const void* bytes, size_t count) {
  return value_of<size_t>(os_.console_write(bytes, count));
}

host::Result<size_t> PosixHost::console_read(void* bytes, size_t count) {
  return value_of<size_t>(os_.console_read(bytes, count));
}

int PosixHost::read_key() {
  // Bytes 4 and 26 mean end of input only when typed at a terminal; from a file or pipe they are
  // returned as ordinary data.
  const bool terminal = os_.console_is_terminal();
  os_.console_raw();
  unsigned char c;
  SysResult r = os_.console_read(&c, 1);
  os_.console_cooked();
  if (!r.ok() || r.value == 0) return -1;
  // In raw mode the terminal hands over the keys that end input as bytes.
  if (terminal && (c == kEndOfTransmission || c == kSubstitute)) return -1;
  return c;
}

host::Result<File> PosixHost::open(const char* name, Open mode) {
  // Non-blocking, so that a FIFO of that name fails here instead of hanging.
  SysResult r = os_.open(kCurrentDir, name, flags_for(mode) | O_NONBLOCK, 0666);
  if (!r.ok()) return {kNoFile, status_of(r)};
  const int fd = static_cast<int>(r.value);
  FileStatus status;
  // open(2) accepts a directory for reading, so the kind has to be checked here. Asking the
  // descriptor rather than the name describes the very file that was opened.
  SysResult s = os_.fstat(fd, status);
  if (!s.ok() || status.is_directory) {
    // A directory cannot be opened as a file on DOS; here it is refused too.
    (void)os_.close(fd);
    return {kNoFile, s.ok() ? fail(Error::kAccessDenied, EISDIR) : status_of(s)};
  }
  return {fd, {}};
}

host::Result<size_t> PosixHost::read(File file, void* bytes, size_t count) {
  // A read gives all that the file holds up to count, as DOS's does.
  size_t done = 0;
  // One call may deliver less than asked, so the loop goes on until count is reached or a read
  // gives 0. A total below count without an error therefore means end of file; on an error the
  // bytes already read are still reported.
  while (done < count) {
    SysResult r = os_.read(file, static_cast<uint8_t*>(bytes) + done, count - done);
    if (!r.ok()) return {done, status_of(r)};
    if (r.value == 0) break;
    done += static_cast<size_t>(r.value);
  }
  return {done, {}};
}

host::Result<size_t> PosixHost::write(File file, const void* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    SysResult r = os_.write(file, static_cast<const uint8_t*>(bytes) + done, count - done);
    if (!r.ok()) return {done, status_of(r)};
    // A write that takes nothing would repeat this loop for ever, so it is reported as a full
    // disk.
    if (r.value == 0) return {done, fail(Error::kNoSpace, ENOSPC)};
    done += static_cast<size_t>(r.value);
  }
  return {done, {}};
}

host::Result<int64_t> PosixHost::seek(File file, int64_t offset, Origin origin) {
  const int whence = origin == Origin::kStart ? SEEK_SET
                     : origin == Origin::kEnd ? SEEK_END
                                              : SEEK_CUR;
  return value_of<int64_t>(os_.seek(file, offset, whence));
}

Status PosixHost::close(File file) {
  return status_of(os_.close(file));
}

Status PosixHost::remove(const char* name) {
  return status_of(os_.unlink(kCurrentDir, name));
}

host::Result<FileInfo> PosixHost::info(const char* name) {
  FileStatus status;
  SysResult r = os_.stat(kCurrentDir, name, status);
  if (!r.ok()) return {{}, status_of(r)};
  return {to_info(status), {}};
}

host::Result<FileInfo> PosixHost::info(File file) {
  FileStatus status;
  SysResult r = os_.fstat(file, status);
  if (!r.ok()) return {{}, status_of(r)};
  return {to_info(status), {}};
}

// The temporary file lies in the current directory under a name built from `name`, so `name` must
// be a plain file name without directories.
host::Result<File> PosixHost::create_replacement(const char* name) {
  // The file that will be replaced must be writable; the new one keeps its
  // permissions.
  SysResult check = os_.open(kCurrentDir, name, O_WRONLY | O_NONBLOCK, 0);
  // Used when there is no old file yet; the process's umask then narrows it as for any new file.
  int mode = 0666;
  if (check.ok()) {
    FileStatus status;
    // The mask keeps the nine permission bits and drops the set-id and sticky bits: 0104755
    // becomes 0755.
    if (os_.fstat(static_cast<int>(check.value), status).ok()) mode = status.mode & 0777;
    (void)os_.close(static_cast<int>(check.value));
  } else if (check.error != ENOENT) {
    return {kNoFile, status_of(check)};
  }
  remove_stale_replacements(os_, name);
  SysResult r = SysResult::fail(EEXIST);
  for (int attempt = 0; attempt < kMaxReplacementTries; ++attempt) {
    std::string temporary = replacement_name(name, attempt);
    r = os_.open(kCurrentDir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (r.ok()) {
      // The descriptor is the key under which commit and discard find the temporary name again.
      replacements_[static_cast<File>(r.value)] = std::move(temporary);
      return {static_cast<File>(r.value), {}};
    }
    // Only a taken name is worth another number; any other error would come back on the next
    // attempt too.
    if (r.error != EEXIST) break;
  }
  return {kNoFile, status_of(r)};
}

Status PosixHost::commit_replacement(File file, const char* name) {
  // A descriptor that did not come from create_replacement, or was already committed or discarded,
  // is refused without being closed.
  auto it = replacements_.find(file);
  if (it == replacements_.end()) return fail(Error::kInvalid, EBADF);
  const std::string temporary = std::move(it->second);
  // The entry goes before the descriptor is closed, because the system may hand the same number to
  // a later open.
  replacements_.erase(it);
  // The data reaches the disk before it takes the name.
  bool clean = os_.sync(file).ok();
  // The close stands on the left of && so that it runs even when the sync failed.
  clean = os_.close(file).ok() && clean;
  // The rename swaps the new file in as one step, so the name refers to either the old contents or
  // the complete new ones. After a failed sync or close it is not tried, and the old file stays as
  // it was.
  SysResult r = clean ? os_.rename(kCurrentDir, temporary.c_str(), name) : SysResult::fail(EIO);
  if (!r.ok()) (void)os_.unlink(kCurrentDir, temporary.c_str());
  return status_of(r);
}

void PosixHost::discard_replacement(File file, const char* /*name*/) {
  auto it = replacements_.find(file);
  if (it == replacements_.end()) return;
  (void)os_.close(file);
  (void)os_.unlink(kCurrentDir, it->second.c_str());
  replacements_.erase(it);
}

host::Result<Block> PosixHost::allocate(uint32_t size) {
  // calloc may answer null for zero bytes, which would read as out of memory, so one byte is
  // requested; the Block still records size 0. The memory starts out zeroed.
  void* p = std::calloc(size == 0 ? 1 : size, 1);
  if (p == nullptr) return {{}, fail(Error::kNoMemory, ENOMEM)};
  return {Block{reinterpret_cast<uintptr_t>(p), size}, {}};
}

void PosixHost::release(Block block) {
  std::free(block_bytes(block));
}

// Nothing is checked against the block's size: the caller must keep offset + count within it, here
// and in the three functions below.
void PosixHost::block_get(Block block, uint32_t offset, void* bytes, size_t count) {
  std::memcpy(bytes, block_bytes(block) + offset, count);
}

void PosixHost::block_put(Block block, uint32_t offset, const void* bytes, size_t count) {
  std::memcpy(block_bytes(block) + offset, bytes, count);
}

// Goes through read, so the block is filled up to count unless the file ends or an error occurs.
host::Result<size_t> PosixHost::read_block(File file, Block block, uint32_t offset,
                                           uint32_t count) {
  return read(file, block_bytes(block) + offset, count);
}

host::Result<size_t> PosixHost::write_block(File file, Block block, uint32_t offset,
                                            uint32_t count) {
  return write(file, block_bytes(block) + offset, count);
}

}  // namespace host::posix
