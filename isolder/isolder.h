// ISOLDER: exit status 1 when the first named file was last
// written strictly before the second, 0 in every other case. Prints nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/posix/os.h"

namespace isolder {

// A file's last-write time in whole seconds; false when its status cannot
// be read: nothing of that name, or a name holding '?' or '*' (wildcards are
// refused, never expanded). A directory has a status like a file.
bool time_stamp(host::posix::Os& host, const std::string& name, int64_t& seconds);

// One run: args without the program name; returns the exit status. Names
// are relative to the process's current directory.
int run(host::posix::Os& host, const std::vector<std::string>& args);

}  // namespace isolder
