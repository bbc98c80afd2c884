// ISOLDER: exit status 1 when the first named file was last
// written strictly before the second, 0 in every other case. Prints nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/host.h"

namespace isolder {

// Exit statuses.
inline constexpr int kExitOlder = 1;     // the first file's stamp is strictly earlier
inline constexpr int kExitNotOlder = 0;  // every other case, failures included

// A file's last-write stamp; nothing when its status cannot be read:
// nothing of that name, or a name holding '?' or '*' (wildcards are
// refused, never expanded). A directory has a status like a file.
std::optional<int64_t> time_stamp(host::Host& host, const char* name);

// One run; returns the exit status. Names are relative to the current
// directory.
int run(host::Host& host, host::Args args);

}  // namespace isolder
