// Where the resident lives: one private directory per user (or per
// HALYARD_DIR), holding its socket, lock and pid files.
#pragma once

#include <string>

#include "host/posix/os.h"

namespace host::posix {

// $HALYARD_DIR, else $XDG_RUNTIME_DIR/halyard, else /tmp/halyard-<uid>.
std::string resident_directory(Os& os);

enum class DirectoryCheck { kSafe, kMissing, kUnsafe };
// Safe: a real directory (not a link), owned by this user, that group and
// others cannot enter. On kSafe, fd holds the directory opened (the caller
// closes it), so that what was checked is what is used.
DirectoryCheck open_resident_directory(Os& os, const std::string& path, int& fd);
DirectoryCheck check_resident_directory(Os& os, const std::string& path);

// The files in the directory, by their names in it.
constexpr char kSocketName[] = "socket";
constexpr char kLockName[] = "lock";
constexpr char kPidName[] = "pid";

inline std::string socket_path(const std::string& dir) {
  return dir + "/" + kSocketName;
}

}  // namespace host::posix
