#include "keys/key_codes.h"

#include <cstddef>

#include "host/ascii.h"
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

// Scan codes of the digit row's keys and of F1 and F10, and the BIOS's
// extended codes for them with Alt.
constexpr uint16_t kScanOne = 2, kScanEquals = 13, kScanF1 = 59, kScanF10 = 68;
constexpr uint16_t kAltOne = 120, kAltF1 = 104;

// Shifted characters beside the unshifted ones of the same key.
constexpr char kShifted[] = "!@#$%^&*()_+{}:\"~|<>?";
constexpr char kUnshifted[] = "1234567890-=[];'`\\,./";
static_assert(sizeof kShifted == sizeof kUnshifted);

// Control characters without a letter: NUL (Ctrl-2), Ctrl-[ to Ctrl-_,
// DEL (Ctrl-Backspace).
constexpr uint8_t kCtrlOnDigit2 = 0x03, kCtrlCaret = 0x07, kCtrlMinus = 0x0C;
constexpr uint8_t kBackspaceScan = 0x0E;

uint8_t first_scan_of(char c) {
  for (uint16_t scan = kFirstScanCode; scan <= kLastScanCode; ++scan)
    if (kScanChars[scan] == c) return static_cast<uint8_t>(scan);
  return 0;
}

uint8_t control_scan(uint8_t c) {
  switch (c) {
    case 0x00:
      return kCtrlOnDigit2;
    case 0x08:
    case 0x09:
    case 0x0D:
    case 0x1B:
      return first_scan_of(static_cast<char>(c));
    case 0x0A:  // Ctrl-Enter
      return first_scan_of('\r');
    case 0x1C:
      return first_scan_of('\\');
    case 0x1D:
      return first_scan_of(']');
    case 0x1E:
      return kCtrlCaret;
    case 0x1F:
      return kCtrlMinus;
    default:  // Ctrl-A to Ctrl-Z
      return first_scan_of(static_cast<char>(c + 0x40));
  }
}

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

uint16_t alt_form(uint16_t accelerator) {
  if ((accelerator & 0xFF00) != 0xFF00 || accelerator == protocol::kNoKey) return protocol::kNoKey;
  const uint16_t scan = accelerator & 0xFF;
  if (scan == 0) return protocol::kNoKey;
  if (scan >= kScanOne && scan <= kScanEquals)
    return static_cast<uint16_t>((kAltOne + scan - kScanOne) << 8);
  if (scan >= kScanF1 && scan <= kScanF10)
    return static_cast<uint16_t>((kAltF1 + scan - kScanF1) << 8);
  return static_cast<uint16_t>(scan << 8);
}

uint8_t scan_code_for_char(uint8_t c) {
  if (c < 0x20) return control_scan(c);
  if (c == 0x7F) return kBackspaceScan;
  if (c > 0x7F) return 0;
  c = host::ascii_upper(c);
  for (size_t i = 0; kShifted[i] != '\0'; ++i)
    if (kShifted[i] == static_cast<char>(c)) c = static_cast<uint8_t>(kUnshifted[i]);
  return first_scan_of(static_cast<char>(c));
}

}  // namespace keys
