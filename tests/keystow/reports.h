// Reading what the resident reports: `slots --json` and the call trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/layout.h"
#include "tests/support/trace.h"

namespace keystow::testing {

// A description as the store holds it: blank-padded to its full size.
inline std::string padded(const std::string& text) {
  return text + std::string(protocol::kDescriptionSize - text.size(), ' ');
}

struct SlotReport {
  int slot = -1;
  std::string description;
  uint16_t key = 0;
  std::string body;  // lower-case hex
};

struct StoreReport {
  std::string file;
  std::vector<SlotReport> slots;
};

// False when the text is not the expected JSON object.
bool parse_slots_json(const std::string& json, StoreReport& report);

using support::parse_trace;
using support::TraceLine;
// The service names, blank-separated, leaving out the key services
// (KeyCharForScan, KeyCodeFor), which come with every key.
std::string service_order(const std::vector<TraceLine>& trace);
// " MacroSetDescription MacroSetBody" for each slot from first to the last.
std::string emptying_from(int first);

std::string to_hex(const std::vector<uint8_t>& bytes);

}  // namespace keystow::testing
