// Facts of the platform that the programs' logic needs as constants.
// Conditional compilation stays here: the DOS build defines HALYARD_DOS.
#pragma once

#include <string_view>

namespace host {

// DOS names: only the backslash separates directories.
inline constexpr std::string_view kDosNameSeparators = "\\";
// POSIX names: '/', the host's own separator, counts as well.
inline constexpr std::string_view kPosixNameSeparators = "\\/";

#if defined(HALYARD_DOS)
inline constexpr std::string_view kNameSeparators = kDosNameSeparators;
// The longest name a program keeps: a DOS command tail or console line
// holds at most 127 characters.
inline constexpr int kPathCapacity = 128;
#else
inline constexpr std::string_view kNameSeparators = kPosixNameSeparators;
inline constexpr int kPathCapacity = 4096;
#endif

}  // namespace host
