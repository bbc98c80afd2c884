// keystow --check FILE: compiles a macro file against the key tables, with
// no resident and nothing loaded, and tells the user where the loader will
// do something other than what the text seems to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"

namespace keystow {

// Exit statuses of the check.
constexpr int kCheckClean = 0;
constexpr int kCheckWarnings = 1;
constexpr int kCheckUsage = 2;
constexpr int kCheckUnreadable = 3;

struct Finding {
  size_t position = 0;  // offset in the text, always inside it
  std::string message;
};

// What the loader's compiler meets in the text (as much of it as the
// loader reads), in the order of the positions.
std::vector<Finding> check_source(std::span<const uint8_t> text);

// Both counted from 1; the column in bytes.
struct LineColumn {
  size_t line = 1;
  size_t column = 1;
};
LineColumn line_column(std::span<const uint8_t> text, size_t position);

// Prints one "FILE:LINE:COLUMN: warning: ..." line per finding; the exit
// status. The name is used as given.
int check_file(host::Host& host, const char* name);

// The arguments after --check: exactly one file name.
int run_check(host::Host& host, host::Args args);

}  // namespace keystow
