// The names of keys in macro source: control characters 0 to 32 and the
// extended keys by their extended key code.
#pragma once

#include <cstdint>
#include <string>

namespace keystow {

constexpr int kControlKeyCount = 33;
constexpr int kExtendedKeyCount = 133;
constexpr int kKeyNameField = 9;  // at most 8 characters and a NUL

extern const char control_key_names[kControlKeyCount][kKeyNameField];
// Slots without a name are empty strings and never match.
extern const char extended_key_names[kExtendedKeyCount][kKeyNameField];

// A key code as KeyCodeFor gives it, for a person: "Return", "F1", "AltX",
// a printable character as itself, anything else as a hex number.
std::string key_code_name(uint16_t key);

// "0x" and four upper-case hex digits.
std::string hex_word(uint16_t value);

}  // namespace keystow
