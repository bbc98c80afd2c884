// The compiled form of a macro body: 16-bit little-endian codes, in which
// statements carry their arguments. The resident stores it; the loader
// writes it and the views read it back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/layout.h"

namespace keys {

// A token that produces nothing: a control byte or a comment line.
inline constexpr uint16_t NO_CODE = 0xFFFF;

// The key that a header's token gives its macro: none for a token that
// produces nothing.
constexpr uint16_t macro_key(uint16_t code) {
  return code == NO_CODE ? protocol::kNoKey : code;
}

inline constexpr uint16_t kCharIn = 0xFE00;
inline constexpr uint16_t kLineIn = 0xFD00;
inline constexpr uint16_t kPaste = 0xF600;
inline constexpr uint16_t kMenu = 0xFC00;
inline constexpr uint16_t kGoto = 0xF400;
inline constexpr uint16_t kText = 0xFB00;
inline constexpr uint16_t kIf = 0xF500;
inline constexpr uint16_t kLet = 0xF000;
inline constexpr uint16_t kInput = 0xF200;
inline constexpr uint16_t kGosub = 0xF300;
inline constexpr uint16_t kType = 0xEF00;

// The statement keywords, each with its code, in the order the loader
// tries them; a view writes a statement by the same name.
struct StatementKeyword {
  const char* name;
  uint16_t code;
};
inline constexpr StatementKeyword kStatementKeywords[] = {
    {"CharIn", kCharIn}, {"LineIn", kLineIn}, {"PASTE", kPaste}, {"MENU", kMenu},
    {"GOTO", kGoto},     {"TEXT", kText},     {"IF", kIf},       {"LET", kLet},
    {"INPUT", kInput},   {"GOSUB", kGosub},   {"TYPE", kType}};

inline constexpr uint16_t kMenuEnd = 0xF800;
inline constexpr uint16_t kTextEnd = 0xF700;
// Marks the variable form of IF and the end of GOSUB's parameters.
inline constexpr uint16_t kVariableMark = 0xFFFF;

// High bytes of the two token families that carry a number.
inline constexpr uint16_t kAccelerator = 0xFF00;
inline constexpr uint16_t kCount = 0xFA00;

inline constexpr int kMenuItems = 10;
inline constexpr int kTextColumnCap = 76;
inline constexpr int kTextRowCap = 19;
inline constexpr size_t kStringCap = 76;  // IF and LET texts

}  // namespace keys
