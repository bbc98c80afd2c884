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

// An accelerator word (0xFF00 OR s) as the key word the BIOS reports for
// Alt held with the key of scan code s: Alt+letter s x 256, Alt+1 to Alt+=
// 120 to 131 x 256, Alt+F1 to F10 104 to 113 x 256, others s x 256.
// protocol::kNoKey for 0xFF00, which types nothing, and for words that are
// no accelerator (kNoKey among them).
uint16_t alt_form(uint16_t accelerator);
// The scan code of the key that makes character c on a US keyboard, with
// Shift or Ctrl as needed; 0 for characters that no key makes (those
// above 7Eh, typed on DOS with Alt and the keypad).
uint8_t scan_code_for_char(uint8_t c);

}  // namespace keys
