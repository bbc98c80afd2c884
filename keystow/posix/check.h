// keystow --check [macrofilename]: compiles a macro file against the key tables, with
// no resident and nothing loaded, and tells the user where the loader will
// do something other than what the text seems to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Where a note for the user goes (standard error), apart from the findings.
using Note = std::function<void(const std::string&)>;

// The arguments after --check: a name as keystow takes it (MAIN without
// one), read as keystow reads it, with ".ksm" appended; failing that, the
// full name given, with a note that keystow would not load it. Prints one
// "FILE:LINE:COLUMN: warning: ..." line per finding; the exit status.
int run_check(host::Host& host, host::Args args, const Note& note);

}  // namespace keystow
