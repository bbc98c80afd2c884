#include "keys/key_codes.h"

#include <cstddef>

#include "protocol/layout.h"

namespace keys {
namespace {

// Scan codes 0 to 83 of the PC keyboard, row by row. Shift keys and the
// like are 0.
constexpr char kScanChars[] =
    "\0\x1b"
    "1234567890-=\b\t"
    "QWERTYUIOP[]\r\0"
    "ASDFGHJKL;'`\0\\"
    "ZXCVBNM,./\0*\0 \0"
    "abcdefghij\0\0"
    "789-456+1230.";
constexpr size_t kScanCount = sizeof kScanChars - 1;  // without the terminator
static_assert(kScanCount == kLastScanCode + 1u);

}  // namespace

uint16_t key_code_for(uint16_t value) {
  const int v = static_cast<int16_t>(value);
  if (v >= 0 && v <= 255) return static_cast<uint16_t>(v);
  if (v < 0 && v >= -kLastExtendedKey) return static_cast<uint16_t>(-v << 8);
  return protocol::kNoKey;
}

uint16_t key_char_for_scan(uint16_t scan_code) {
  if (scan_code >= kScanCount) return 0;
  return static_cast<uint8_t>(kScanChars[scan_code]);
}

}  // namespace keys
