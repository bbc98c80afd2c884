// The bytes `hex_echo --stream` writes and the tests expect: every byte
// value, escape sequences and control bytes among them, in no short cycle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace shell_e2e {

inline uint8_t stream_byte(size_t at) {
  return static_cast<uint8_t>((static_cast<uint32_t>(at) * 2654435761u) >> 24);
}

}  // namespace shell_e2e
