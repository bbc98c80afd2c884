#include "isolder/isolder.h"

namespace isolder {

bool time_stamp(host::posix::Os& host, const std::string& name, int64_t& seconds) {
  if (name.find_first_of("?*") != std::string::npos) return false;
  host::posix::FileStatus status;
  if (!host.stat(host::posix::kCurrentDir, name.c_str(), status).ok()) return false;
  seconds = status.mtime_seconds;
  return true;
}

int run(host::posix::Os& host, const std::vector<std::string>& args) {
  if (args.size() < 2) return 0;
  // The second name is read first; when it fails the first is not looked at.
  int64_t second = 0;
  if (!time_stamp(host, args[1], second)) return 0;
  int64_t first = 0;
  if (!time_stamp(host, args[0], first)) return 0;
  return first < second ? 1 : 0;
}

}  // namespace isolder
