/*
 * Reads a file to its end through a Host and puts a failed Status into words, preferring the
 * system's own code.
 */
#include "host/posix/whole_file.h"

#include <cstring>

namespace host::posix {

Status read_whole_file(Host& host, const char* path, std::vector<uint8_t>& data) {
  const Result<File> opened = host.open(path, Open::kRead);
  if (!opened.ok()) return opened.status;
  std::vector<uint8_t> buffer(65536);
  Result<size_t> got;
  // A short read does not end the loop, only zero bytes or a failure does; what came before a
  // failure stays in data.
  while ((got = host.read(opened.value, buffer.data(), buffer.size())).ok() && got.value > 0)
    data.insert(data.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got.value));
  const Status closed = host.close(opened.value);
  // A read error outranks a close error.
  return got.ok() ? closed : got.status;
}

std::string reason(Status status) {
  if (status.code != 0) return std::strerror(status.code);
  switch (status.error) {
    case Error::kNotFound:
      return "not found";
    case Error::kAccessDenied:
      return "permission denied";
    case Error::kNoMemory:
      return "not enough memory";
    default:
      return "it cannot be read";
  }
}

}  // namespace host::posix
