// The codes of the compiled macro body: statement keywords, the words that
// close statements, and the sizes the loader works with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keystow {

// A token that produces nothing: a control byte or a comment line.
constexpr uint16_t NO_CODE = 0xFFFF;

constexpr uint16_t kCharIn = 0xFE00;
constexpr uint16_t kLineIn = 0xFD00;
constexpr uint16_t kPaste = 0xF600;
constexpr uint16_t kMenu = 0xFC00;
constexpr uint16_t kGoto = 0xF400;
constexpr uint16_t kText = 0xFB00;
constexpr uint16_t kIf = 0xF500;
constexpr uint16_t kLet = 0xF000;
constexpr uint16_t kInput = 0xF200;
constexpr uint16_t kGosub = 0xF300;
constexpr uint16_t kType = 0xEF00;

constexpr uint16_t kMenuEnd = 0xF800;
constexpr uint16_t kTextEnd = 0xF700;
// Marks the variable form of IF and the end of GOSUB's parameters.
constexpr uint16_t kVariableMark = 0xFFFF;

// High bytes of the two token families that carry a number.
constexpr uint16_t kAccelerator = 0xFF00;
constexpr uint16_t kCount = 0xFA00;

constexpr int kMenuItems = 10;
constexpr int kTextColumnCap = 76;
constexpr int kTextRowCap = 19;
constexpr size_t kStringCap = 76;  // IF and LET texts
constexpr size_t kTargetWindow = 20;

constexpr size_t kOutputSize = 8192;
constexpr size_t kLimitMark = 8188;
constexpr size_t kSourceSize = 16384;
constexpr size_t kDescriptionSize = 40;
constexpr int kSlotCount = 30;
constexpr int kFirstScanCode = 1;
constexpr int kLastScanCode = 83;

}  // namespace keystow
