/*
 * Reads the textual call trace line by line, either into records or into text that can be compared
 * across platforms.
 */
#include "tests/support/trace.h"

#include <sstream>

#include "protocol/services.h"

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

// Words are masked by position: if only the first argument's kind is an address, "3 name 10 20"
// becomes "3 name * 20".
std::string masked_trace(const std::string& text) {
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    unsigned number = 0;
    std::string name;
    words >> number >> name;
    out += std::to_string(number) + " " + name;
    const protocol::ServiceInfo* service = protocol::named_service(number);
    size_t i = 0;
    for (std::string word; words >> word; ++i) {
      // Words beyond the service's declared arguments, and those of an unknown service, are kept
      // as they are; the bound is checked before kinds is indexed.
      const bool address = service != nullptr && i < protocol::argument_words(*service) &&
                           protocol::is_address_kind(service->kinds[i]);
      out += " " + (address ? std::string("*") : word);
    }
    out += "\n";
  }
  return out;
}

}  // namespace support
