// Builds expected compiled bodies: words little-endian, texts as raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keys::testing {

struct Body {
  std::vector<uint8_t> bytes;
  Body& w(uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
  }
  Body& s(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // A text and its NUL.
  Body& z(const std::string& text) { return s(text).b(0); }
  Body& b(uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
};

// The key code of F1 to F10 and of any extended key, as the stand-in gives it.
constexpr uint16_t F(int n) {
  return static_cast<uint16_t>((58 + n) * 256);
}
constexpr uint16_t Ext(int code) {
  return static_cast<uint16_t>(code * 256);
}

}  // namespace keys::testing
