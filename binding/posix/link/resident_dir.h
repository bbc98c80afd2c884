// Where the resident lives: one private directory per user (or per
// HALYARD_DIR), holding its socket, lock and pid files.
#pragma once

#include <string>

#include "host/posix/os.h"

namespace host::posix {

// $HALYARD_DIR, else $XDG_RUNTIME_DIR/halyard, else /tmp/halyard-<uid>.
std::string resident_directory(Os& os);

// Safe: a real directory (not a link), owned by this user, that group and
// others cannot enter. Enterable: such a directory that others may enter or
// read but not write, so that nobody else can put a socket there; only a
// stop reaches its resident. On kSafe, fd holds the directory opened (the
// caller closes it), so that what was checked is what is used.
enum class DirectoryCheck { kSafe, kMissing, kEnterable, kUnsafe };
DirectoryCheck open_resident_directory(Os& os, const std::string& path, int& fd);
DirectoryCheck check_resident_directory(Os& os, const std::string& path);

// Why a directory that is not safe is refused, after its name.
constexpr char kUnsafeReason[] =
    "is not safe: it must be a directory of yours that only you can enter";

// The files in the directory, by their names in it.
constexpr char kSocketName[] = "socket";
constexpr char kLockName[] = "lock";
constexpr char kPidName[] = "pid";

inline std::string socket_path(const std::string& dir) {
  return dir + "/" + kSocketName;
}

}  // namespace host::posix
