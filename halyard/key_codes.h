// Key codes as the PC keyboard reports them: a character in the low byte,
// or an extended key code in the high byte.
#pragma once

#include <cstdint>

namespace halyard {

constexpr uint16_t kNoKey = 0xFFFF;

// value read as signed: 0 to 255 a character, -1 to -132 an extended key.
uint16_t key_code_for(uint16_t value);
// The character that names the key of a scan code; 0 for keys without one.
uint16_t key_char_for_scan(uint16_t scan_code);

}  // namespace halyard
