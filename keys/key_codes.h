// Key codes as the PC keyboard reports them: a character in the low byte,
// or an extended key code in the high byte; and the keys by scan code.
#pragma once

#include <cstdint>

namespace keys {

inline constexpr int kLastExtendedKey = 132;
inline constexpr uint16_t kFirstScanCode = 1;
inline constexpr uint16_t kLastScanCode = 83;

// value read as signed: 0 to 255 a character, -1 to -132 an extended key;
// anything else has no key (protocol::kNoKey).
uint16_t key_code_for(uint16_t value);
// The character that names the key of a scan code: letter keys by their
// capital, F1 to F10 by 'a' to 'j'; 0 for keys without one.
uint16_t key_char_for_scan(uint16_t scan_code);

}  // namespace keys
