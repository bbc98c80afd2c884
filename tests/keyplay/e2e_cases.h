// KEYPLAY end to end, as tables that the POSIX and the DOS end-to-end tests
// both run. Without a resident the argument count is checked first, so the
// usage cases need no resident. With one, each case starts a fresh
// resident, loads kStoreFile into it with KEYSTOW, runs KEYPLAY once and
// reads back which slots were run with which bodies.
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

// Three descriptions that differ only in blanks and case, in slots 0 to 2.
inline constexpr std::string_view kStoreFile =
    "!a <x  Say Hello>\nHe\n*\n!b <xSay  Hello>\nA\n*\n!c <xsay hello>\nB\n*\n";

struct ResidentCase {
  Case run;
  std::string_view played;  // each run's slot and body in hex, one a line
};

inline constexpr std::array kWithResident = {
    ResidentCase{{"the first matching slot runs", 1, {"SAY HELLO"}, 0, ""}, "0 48006500\n"},
    ResidentCase{{"inner blanks count one by one", 1, {"say  hello"}, 0, ""}, "1 4100\n"},
    ResidentCase{{"a leading blank is kept", 1, {" Say Hello"}, 3, "Couldn't find  Say Hello.\n"},
                 ""},
    ResidentCase{{"an empty description", 1, {""}, 3, "Couldn't find .\n"}, ""},
};

}  // namespace keyplay_e2e
