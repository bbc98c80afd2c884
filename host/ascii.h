// ASCII letters only: the other bytes of a code page have no case here, as
// DOS compares names.
#pragma once

#include <cstdint>

namespace host {

constexpr bool is_ascii_upper(uint8_t c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_lower(uint8_t c) {
  return c >= 'a' && c <= 'z';
}
constexpr bool is_ascii_letter(uint8_t c) {
  return is_ascii_upper(c) || is_ascii_lower(c);
}
constexpr uint8_t ascii_lower(uint8_t c) {
  return is_ascii_upper(c) ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}
constexpr uint8_t ascii_upper(uint8_t c) {
  return is_ascii_lower(c) ? static_cast<uint8_t>(c - ('a' - 'A')) : c;
}
constexpr char ascii_lower(char c) {
  return static_cast<char>(ascii_lower(static_cast<uint8_t>(c)));
}
constexpr char ascii_upper(char c) {
  return static_cast<char>(ascii_upper(static_cast<uint8_t>(c)));
}

}  // namespace host
