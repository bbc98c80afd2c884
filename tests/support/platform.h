// Where a case of a table shared by the POSIX and the DOS end-to-end tests
// holds: a behaviour that differs has a case for each platform.
#pragma once

#include <cstdint>

namespace support {

enum class Platform : uint8_t { kBoth, kPosix, kDos };

constexpr bool holds_on(Platform platform, Platform here) {
  return platform == Platform::kBoth || platform == here;
}

}  // namespace support
