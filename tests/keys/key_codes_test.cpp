// The Alt form of accelerators and the scan code of each typed character.
#include "keys/key_codes.h"

#include <gtest/gtest.h>

#include "protocol/layout.h"

namespace keys {
namespace {

TEST(AltForm, AsTheBiosReportsAltWithTheKey) {
  struct Case {
    uint16_t accelerator;
    uint16_t key;
  };
  const Case cases[] = {
      {0xFF10, 16 << 8},   // Alt+Q
      {0xFF32, 50 << 8},   // Alt+M
      {0xFF02, 120 << 8},  // Alt+1
      {0xFF0B, 129 << 8},  // Alt+0
      {0xFF0C, 130 << 8},  // Alt+-
      {0xFF0D, 131 << 8},  // Alt+=
      {0xFF3B, 104 << 8},  // Alt+F1
      {0xFF44, 113 << 8},  // Alt+F10
      {0xFF1C, 28 << 8},   // Alt+Enter: the scan code itself
      {0xFF01, 1 << 8},    // Alt+Esc
      {0xFF00, protocol::kNoKey}, {protocol::kNoKey, protocol::kNoKey},
      {0xFA05, protocol::kNoKey}, {'a', protocol::kNoKey},
  };
  for (const Case& c : cases)
    EXPECT_EQ(alt_form(c.accelerator), c.key) << std::hex << c.accelerator;
}

TEST(ScanCodeForChar, TheKeyThatMakesEachCharacter) {
  struct Case {
    uint8_t c;
    uint8_t scan;
  };
  const Case cases[] = {
      {'a', 0x1E},  {'A', 0x1E},  {'z', 0x2C},  {'Q', 0x10},  {'1', 0x02},  {'!', 0x02},
      {'0', 0x0B},  {')', 0x0B},  {'-', 0x0C},  {'_', 0x0C},  {'=', 0x0D},  {'+', 0x0D},
      {'[', 0x1A},  {'{', 0x1A},  {']', 0x1B},  {';', 0x27},  {':', 0x27},  {'\'', 0x28},
      {'"', 0x28},  {'`', 0x29},  {'~', 0x29},  {'\\', 0x2B}, {'|', 0x2B},  {',', 0x33},
      {'<', 0x33},  {'.', 0x34},  {'/', 0x35},  {'?', 0x35},  {' ', 0x39},  {'*', 0x09},
      {'@', 0x03},  {'\r', 0x1C}, {'\n', 0x1C}, {'\b', 0x0E}, {'\t', 0x0F}, {0x1B, 0x01},
      {0x01, 0x1E}, {0x1A, 0x2C}, {0x00, 0x03}, {0x1C, 0x2B}, {0x1D, 0x1B}, {0x1E, 0x07},
      {0x1F, 0x0C}, {0x7F, 0x0E}, {0x80, 0},    {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_code_for_char(c.c), c.scan) << int{c.c};
}

}  // namespace
}  // namespace keys
