/*
 * Picks the resident's directory from the environment and judges whether it is private to this
 * user.
 */
#include "binding/resident_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace binding {

std::string resident_directory() {
  // An empty variable counts as unset.
  if (const char* dir = std::getenv("HALYARD_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0')
    return std::string(run) + "/halyard";
  return "/tmp/halyard-" + std::to_string(::geteuid());
}

DirectoryCheck check_resident_directory(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a link to a good directory fails the directory test below.
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? DirectoryCheck::kMissing : DirectoryCheck::kUnsafe;
  if (!S_ISDIR(st.st_mode)) return DirectoryCheck::kUnsafe;
  if (st.st_uid != ::geteuid()) return DirectoryCheck::kUnsafe;
  // Mode 0700 passes; 0750 leaves 050 and fails.
  if ((st.st_mode & 077) != 0) return DirectoryCheck::kUnsafe;
  return DirectoryCheck::kSafe;
}

}  // namespace binding
