// PBKCONV end to end without a resident, as a table that the POSIX and the
// DOS end-to-end tests both run: nothing happens before the resident check,
// so no question is asked and no file is made.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "tests/pbkconv/messages.h"

namespace pbkconv_e2e {

inline constexpr size_t kMaxArgs = 3;

struct Case {
  std::string_view name;
  size_t argc;
  std::array<std::string_view, kMaxArgs> args;
  std::string_view input;  // standard input
  int status;
  std::string_view out;  // "\n" for each line end
};

// The input file each case finds, and the output it must not leave.
inline constexpr std::string_view kInputFile = "IN.TXT";
inline constexpr std::string_view kInputText = "one\n";
inline constexpr std::string_view kOutputFile = "OUT.pbk";

inline std::vector<Case> without_resident() {
  using pbkconv_test::kNotLoaded;
  return {
      Case{"every argument", 3, {"IN.TXT", "OUT", "y"}, "", 1, kNotLoaded},
      Case{"no argument and answers waiting", 0, {}, "IN.TXT\nn\nOUT\n", 1, kNotLoaded},
  };
}

}  // namespace pbkconv_e2e
