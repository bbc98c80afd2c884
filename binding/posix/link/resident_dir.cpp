/*
 * Picks the resident's directory from the environment and judges it through an open descriptor
 * rather than by its path. Nothing is created here, and the path is worked out afresh on each
 * call.
 */
#include "binding/posix/link/resident_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace host::posix {

std::string resident_directory(Os& os) {
  if (const char* dir = std::getenv("HALYARD_DIR"); dir != nullptr && *dir != '\0') {
    // A relative name is taken from the current directory once, here: the
    // started resident leaves it, and its clients may be elsewhere.
    if (*dir == '/') return dir;
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) return dir;
    return std::string(here) + "/" + dir;
  }
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0')
    return std::string(run) + "/halyard";
  return "/tmp/halyard-" + std::to_string(os.effective_user());
}

DirectoryCheck open_resident_directory(Os& os, const std::string& path, int& fd) {
  fd = -1;
  // O_NOFOLLOW rejects a link only as the last component; that failure, like all others but
  // ENOENT, counts as kUnsafe.
  SysResult opened = os.open(kCurrentDir, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
  if (!opened.ok())
    return opened.error == ENOENT ? DirectoryCheck::kMissing : DirectoryCheck::kUnsafe;
  int dir = static_cast<int>(opened.value);
  FileStatus status;
  const bool ours =
      os.fstat(dir, status).ok() && status.is_directory && status.uid == os.effective_user();
  // Any group or other bit rules out kSafe; the write bits then choose the refusal: 0755 gives
  // kEnterable, 0775 gives kUnsafe.
  if (!ours || (status.mode & 077) != 0) {
    (void)os.close(dir);
    return ours && (status.mode & 022) == 0 ? DirectoryCheck::kEnterable : DirectoryCheck::kUnsafe;
  }
  fd = dir;
  return DirectoryCheck::kSafe;
}

DirectoryCheck check_resident_directory(Os& os, const std::string& path) {
  int fd;
  DirectoryCheck check = open_resident_directory(os, path, fd);
  if (fd >= 0) (void)os.close(fd);
  return check;
}

}  // namespace host::posix
