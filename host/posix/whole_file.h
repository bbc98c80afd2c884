// Reading a whole file through the host, for the host-only tools, and the
// system's reason for a failure, for their messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace host::posix {

// The file's bytes, appended to `data`; the first failure, if any.
Status read_whole_file(Host& host, const char* path, std::vector<uint8_t>& data);

// What the system calls the failure ("No such file or directory").
std::string reason(Status status);

}  // namespace host::posix
