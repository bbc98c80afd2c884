/*
 * Turns what the resident reports into values the tests can compare. The JSON reader is a forward
 * scan, not a general parser: the field helpers share one position, look for the next field of a
 * given name from there and leave the position behind its value. Fields must therefore be asked
 * for in the order in which the text holds them. The other functions build call lists and hex text
 * in the form the expectations use.
 */
#include "reports.h"

#include <cstdio>

#include "protocol/layout.h"
#include "protocol/services.h"

namespace keystow::testing {
namespace {

// Reads a JSON string starting at its opening quote; \uXXXX stands for
// the byte of that number.
bool read_string(const std::string& json, size_t& at, std::string& text) {
  // On success the position ends up behind the closing quote, ready for the next field.
  if (at >= json.size() || json[at] != '"') return false;
  text.clear();
  for (++at; at < json.size(); ++at) {
    char c = json[at];
    if (c == '"') {
      ++at;
      return true;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++at >= json.size()) return false;
    c = json[at];
    if (c == 'u' && at + 4 < json.size()) {
      text += static_cast<char>(std::stoi(json.substr(at + 1, 4), nullptr, 16));
      at += 4;
    } else {
      text += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
  }
  return false;
}

bool field_string(const std::string& json, size_t& at, const std::string& name, std::string& text) {
  const std::string key = "\"" + name + "\": ";
  // A name that is not found leaves the position at npos, from which later searches find nothing
  // either.
  at = json.find(key, at);
  if (at == std::string::npos) return false;
  at += key.size();
  return read_string(json, at, text);
}

bool field_number(const std::string& json, size_t& at, const std::string& name, long& value) {
  const std::string key = "\"" + name + "\": ";
  at = json.find(key, at);
  if (at == std::string::npos) return false;
  at += key.size();
  size_t used = 0;
  // stol stops at the first character that is no digit, and its count of used characters moves the
  // position on. The copy of 12 characters saves copying the rest of the text for each number.
  value = std::stol(json.substr(at, 12), &used);
  at += used;
  return true;
}

}  // namespace

// The order is file, then slot, description, key and body for each slot. The loop ends when no
// further slot is found, and a count other than kSlotCount is a failure. After a failure the
// report keeps what was read so far.
bool parse_slots_json(const std::string& json, StoreReport& report) {
  size_t at = 0;
  if (!field_string(json, at, "file", report.file)) return false;
  report.slots.clear();
  long number = 0;
  while (field_number(json, at, "slot", number)) {
    SlotReport slot;
    slot.slot = static_cast<int>(number);
    long key = 0;
    if (!field_string(json, at, "description", slot.description) ||
        !field_number(json, at, "key", key) || !field_string(json, at, "body", slot.body))
      return false;
    slot.key = static_cast<uint16_t>(key);
    report.slots.push_back(slot);
  }
  return report.slots.size() == protocol::kSlotCount;
}

std::string service_order(const std::vector<TraceLine>& trace) {
  std::string order;
  for (const TraceLine& line : trace) {
    if (line.service == protocol::kKeyCharForScan || line.service == protocol::kKeyCodeFor)
      continue;
    order += (order.empty() ? "" : " ") + line.name;
  }
  return order;
}

std::string emptying_from(int first) {
  std::string text;
  for (int slot = first; slot < protocol::kSlotCount; ++slot)
    text += " MacroSetDescription MacroSetBody";
  return text;
}

std::string to_hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  // Two digits and the closing NUL.
  char pair[3];
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  return text;
}

}  // namespace keystow::testing
