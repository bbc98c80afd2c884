// The status word that a failed POSIX system call gives a client.
#pragma once

#include <cstdint>

#include "host/posix/posix_host.h"
#include "protocol/failure.h"

namespace halyard {

using protocol::Direction;

inline uint16_t status_for_errno(int error, Direction direction) {
  return protocol::status_for(host::posix::error_for_errno(error), direction);
}

}  // namespace halyard
