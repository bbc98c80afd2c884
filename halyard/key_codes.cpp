#include "halyard/key_codes.h"

namespace halyard {
namespace {

constexpr int kLastExtendedKey = 132;

// Scan codes 1 to 83 of the PC keyboard. Letter keys are named by
// capitals, F1 to F10 by 'a' to 'j'; shift keys and the like by 0.
constexpr char kScanChars[84] = {
    0,    27,  '1',  '2', '3', '4', '5', '6', '7', '8', '9', '0', '-',  '=', 8,   9,   'Q',
    'W',  'E', 'R',  'T', 'Y', 'U', 'I', 'O', 'P', '[', ']', 13,  0,    'A', 'S', 'D', 'F',
    'G',  'H', 'J',  'K', 'L', ';', '\'', '`', 0,  '\\', 'Z', 'X', 'C', 'V', 'B', 'N', 'M',
    ',',  '.', '/',  0,   '*', 0,   ' ', 0,   'a', 'b', 'c', 'd', 'e',  'f', 'g', 'h', 'i',
    'j',  0,   0,    '7', '8', '9', '-', '4', '5', '6', '+', '1', '2',  '3', '0', '.'};

}  // namespace

uint16_t key_code_for(uint16_t value) {
  const int v = static_cast<int16_t>(value);
  if (v >= 0 && v <= 255) return static_cast<uint16_t>(v);
  if (v < 0 && v >= -kLastExtendedKey) return static_cast<uint16_t>(-v << 8);
  return kNoKey;
}

uint16_t key_char_for_scan(uint16_t scan_code) {
  if (scan_code >= sizeof kScanChars) return 0;
  return static_cast<uint8_t>(kScanChars[scan_code]);
}

}  // namespace halyard
