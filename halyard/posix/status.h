// The status word that a failed POSIX system call gives a client.
#pragma once

#include <cstdint>

namespace halyard {

// Whether a failing call moved bytes towards the file: EIO reads as a
// write fault then, and as a read fault otherwise.
enum class Direction { kReading, kWriting };

uint16_t status_for_errno(int error, Direction direction);

}  // namespace halyard
