// Code page 437: the character each of its 256 bytes shows, as a Unicode
// code point (bytes 00h to 1Fh and 7Fh as the glyphs a PC screen shows).
#pragma once

#include <array>
#include <cstdint>

namespace halyard::shell {

extern const std::array<char32_t, 256> kCp437Unicode;

// The byte of code page 437 that shows code point c; false when none does.
bool cp437_byte_for(char32_t c, uint8_t& byte);

}  // namespace halyard::shell
