// KEYPLAY end to end without a resident, as a table that the POSIX and the
// DOS end-to-end tests both run: the argument count is checked first, so
// the usage cases need no resident.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace keyplay_e2e {

inline constexpr size_t kMaxArgs = 2;

struct Case {
  std::string_view name;
  size_t argc;
  std::array<std::string_view, kMaxArgs> args;  // as the program receives them
  int status;
  std::string_view out;  // "\n" for each line end
};

inline constexpr std::string_view kUsage = "Usage: KEYPLAY \"description\".\n";
inline constexpr std::string_view kNotLoaded = "Halyard must be loaded.\n";

inline constexpr std::array kWithoutResident = {
    Case{"no argument", 0, {}, 2, kUsage},
    Case{"two arguments", 2, {"Say", "Hello"}, 2, kUsage},
    Case{"one word", 1, {"Hello"}, 1, kNotLoaded},
    Case{"a description with a blank", 1, {"Say Hello"}, 1, kNotLoaded},
    Case{"an empty description", 1, {""}, 1, kNotLoaded},
};

}  // namespace keyplay_e2e
