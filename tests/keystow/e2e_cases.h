// KEYSTOW end to end, as tables that the POSIX and the DOS end-to-end tests
// both run. Without a resident, the resident is looked for before the
// arguments are, so every case ends the same way. With one, each case
// starts a fresh resident that traces its calls, puts its files in a
// directory of its own and runs the program there once.
#pragma once

#include <array>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/keystow/compiled_cases.h"
#include "tests/support/e2e.h"
#include "tests/support/platform.h"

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

using support::Platform;

struct File {
  std::string name;  // '/' separates directories
  std::string bytes;
};

struct ResidentCase {
  std::string name;
  Platform platform = Platform::kBoth;
  std::vector<File> files = {};
  std::vector<std::string> args = {};
  int status = 0;
  std::string out = {};  // "\n" for each line end
  // The services the run calls, as service_order lists them; unset where
  // the other tests follow them call by call.
  std::optional<std::string> calls = std::nullopt;
  std::vector<File> made = {};  // files the run writes, byte for byte
  int store_bytes = 0;          // the resident's store; 0 keeps its default
  std::string fail = {};        // a failure rule NAME:N:STATUS, if any
};

inline const std::string kLoading = "Loading macros; Please Wait.\n";
inline const std::string kDone = "Done.\n";
inline const std::string kUsage = "Usage: KEYSTOW [macrofilename]\n";
inline const std::string kNotFound = "Macro file not found.\n";

// A file exactly as large as the loader reads, ending in a one-key macro.
inline std::string exact_size_file() {
  return std::string(16379, 'x') + "\n!a\nZ";
}

inline std::string many_macros_file() {
  std::string many;
  for (int i = 0; i < 31; ++i) many += "!k\nq\n*\n";
  return many;
}

inline std::string large_macro_file() {
  return "!a\n" + std::string(4093, 'a') + "{TEXT;1;1;" + std::string(99, 't') + "}\n*\n";
}

inline const std::string kOneMacro = "!a <xOne>\nab\n*\n";
inline const std::string kDeep = "!q <xDeep>\nz\n*\n";

inline std::string example_file() {
  std::ifstream in(e2e::source_path("examples/MAIN.ksm"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<ResidentCase> with_resident() {
  using P = Platform;
  const std::string loaded = kLoading + kDone;
  return {
      {.name = "an existing main file",
       .files = {{"MAIN.ksm", "!a <xOne>\r\nab\r\n*\r\n"}},
       .out = loaded},
      {.name = "a missing main file is created", .out = kDone, .made = {{"MAIN.ksm", ""}}},
      {.name = "a missing named file",
       .args = {"main"},
       .status = 3,
       .out = kNotFound,
       .calls = "ClientEnter FileOpen ClientLeave"},
      {.name = "two arguments", .args = {"a", "b"}, .status = 2, .out = kUsage, .calls = ""},
      {.name = "a name too long",
       .args = {std::string(53, 'n')},
       .status = 2,
       .out = kUsage,
       .calls = "ClientEnter ClientLeave"},
      {.name = "a name in a directory",
       .platform = P::kPosix,
       .files = {{"sub/x.ksm", kDeep}},
       .args = {"sub/x"},
       .out = loaded},
      {.name = "a name in a directory",
       .platform = P::kDos,
       .files = {{"sub/x.ksm", kDeep}},
       .args = {"sub\\x"},
       .out = loaded},
      {.name = "the largest file",
       .files = {{"exact.ksm", exact_size_file()}},
       .args = {"exact"},
       .out = loaded},
      {.name = "a file past the largest",
       .files = {{"over.ksm", exact_size_file() + "Y"}},
       .args = {"over"},
       .out = loaded},
      {.name = "more macros than slots",
       .files = {{"many.ksm", many_macros_file()}},
       .args = {"many"},
       .out = kLoading + "Too many macros in file, truncating at 30\n" + kDone},
      {.name = "a macro too large",
       .files = {{"large.ksm", large_macro_file()}},
       .args = {"large"},
       .out = kLoading + "Macro too large, truncating\n" + kDone},
      {.name = "a store too small for the file",
       .files = {{"MAIN.ksm", "!a <xOne>\nabc\n*\n!b <xTwo>\ndefgh\n*\n!c\nx\n*\n"}},
       .out = kLoading + "No more room for macro definitions\n" + kDone,
       .store_bytes = 10},
      {.name = "every compiled case",
       .files = {{"cases.ksm", keystow::testing::compiled_cases_file()}},
       .args = {"cases"},
       .out = loaded},
      {.name = "the example file", .files = {{"MAIN.ksm", example_file()}}, .out = loaded},
      // The loader goes on past a failed call; a main file it cannot open
      // is made anew.
      {.name = "a read that fails",
       .files = {{"MAIN.ksm", kOneMacro}},
       .out = loaded,
       .fail = "FileRead:1:30"},
      // A main file that is there but cannot be opened is kept, not emptied.
      {.name = "an open that fails",
       .files = {{"MAIN.ksm", kOneMacro}},
       .status = 3,
       .out = kNotFound,
       .calls = "ClientEnter FileOpen ClientLeave",
       .made = {{"MAIN.ksm", kOneMacro}},
       .fail = "FileOpen:1:5"},
      {.name = "a body that fails",
       .files = {{"MAIN.ksm", kOneMacro}},
       .out = loaded,
       .fail = "MacroSetBody:1:8"},
  };
}

}  // namespace keystow_e2e
