#include "isolder/isolder.h"

namespace isolder {

std::optional<int64_t> time_stamp(host::Host& host, const char* name) {
  if (std::string_view(name).find_first_of("?*") != std::string_view::npos) return std::nullopt;
  host::Result<host::FileInfo> info = host.info(name);
  if (!info.ok()) return std::nullopt;
  return info.value.mtime;
}

int run(host::Host& host, host::Args args) {
  if (args.size() < 2) return kExitNotOlder;
  // The second name is read first; when it fails the first is not looked at.
  const std::optional<int64_t> second = time_stamp(host, args[1]);
  if (!second) return kExitNotOlder;
  const std::optional<int64_t> first = time_stamp(host, args[0]);
  if (!first) return kExitNotOlder;
  return *first < *second ? kExitOlder : kExitNotOlder;
}

}  // namespace isolder
