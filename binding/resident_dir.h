// Where the resident lives: one private directory per user (or per
// HALYARD_DIR), holding its socket, lock and pid files.
#pragma once

#include <string>

namespace binding {

// $HALYARD_DIR, else $XDG_RUNTIME_DIR/halyard, else /tmp/halyard-<uid>.
std::string resident_directory();

enum class DirectoryCheck { kSafe, kMissing, kUnsafe };
// Safe: a real directory (not a link), owned by this user, that group and
// others cannot enter.
DirectoryCheck check_resident_directory(const std::string& path);

inline std::string socket_path(const std::string& dir) {
  return dir + "/socket";
}
inline std::string lock_path(const std::string& dir) {
  return dir + "/lock";
}
inline std::string pid_path(const std::string& dir) {
  return dir + "/pid";
}

}  // namespace binding
