#include "tests/support/trace.h"

#include <sstream>

namespace support {

std::vector<TraceLine> parse_trace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    TraceLine entry;
    long value = 0;
    if (!(words >> value >> entry.name)) continue;
    entry.service = static_cast<uint16_t>(value);
    while (words >> value) entry.args.push_back(static_cast<uint16_t>(value));
    lines.push_back(entry);
  }
  return lines;
}

}  // namespace support
