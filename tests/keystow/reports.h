// Reading what the resident reports: `slots --json` and the call trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/trace.h"

namespace keystow::testing {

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
// " MacroSetDescription MacroSetBody" for each slot from first to 29.
std::string emptying_from(int first);

std::string to_hex(const std::vector<uint8_t>& bytes);

}  // namespace keystow::testing
