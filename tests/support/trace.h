// The resident's call trace as records: one line per call, the service's
// number and name, then its argument words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct TraceLine {
  uint16_t service = 0;
  std::string name;
  std::vector<uint16_t> args;
};

// Lines that do not start with a number and a name are left out.
std::vector<TraceLine> parse_trace(const std::string& text);

// The trace with every pointer and segment word shown as "*", by the
// argument kinds of the service list: the two platforms' traces of the same
// calls differ only there.
std::string masked_trace(const std::string& text);

}  // namespace support
