// KEYSTOW end to end without a resident, as a table that the POSIX and the
// DOS end-to-end tests both run: the resident is looked for before the
// arguments are, so every case ends the same way.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace keystow_e2e {

inline constexpr size_t kMaxArgs = 2;

struct Case {
  std::string_view name;
  size_t argc;
  std::array<std::string_view, kMaxArgs> args;
  int status;
  std::string_view out;  // "\n" for each line end
};

inline constexpr std::string_view kNotLoaded = "Halyard must be loaded.\n";

inline constexpr std::array kWithoutResident = {
    Case{"no argument", 0, {}, 1, kNotLoaded},
    Case{"one argument", 1, {"MAIN"}, 1, kNotLoaded},
    Case{"two arguments", 2, {"a", "b"}, 1, kNotLoaded},
};

}  // namespace keystow_e2e
