// The names of keys in macro source: control characters 0 to 32 and the
// extended keys by their extended key code.
#pragma once

#include <cstdint>

#include "keys/name_index.h"
#include "keys/sink.h"

namespace keys {

inline constexpr int kControlKeyCount = 33;
inline constexpr int kExtendedKeyCount = 133;
inline constexpr int kKeyNameField = 9;  // at most 8 characters and a NUL

extern const char control_key_names[kControlKeyCount][kKeyNameField];
// Slots without a name are empty strings and never match.
extern const char extended_key_names[kExtendedKeyCount][kKeyNameField];

// The index of the first name in each table spelt as the word of that key,
// or -1.
int control_key_index(NameKey word);
int extended_key_index(NameKey word);

// A key code as key_code_for gives it, for a person: "Return", "F1",
// "AltX", a printable character as itself, anything else as a hex word.
void write_key_name(Sink& out, uint16_t key);

}  // namespace keys
