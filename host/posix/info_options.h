// --help and --version, the two words that every POSIX program takes as its
// only argument; every other command line is the program's own.
#pragma once

#include <optional>
#include <string_view>

#include "host/host.h"

namespace host::posix {

struct ProgramInfo {
  std::string_view name;   // as installed, e.g. "keystow"
  std::string_view usage;  // the --help text, ending in a newline
};

// The project's version, as the build gives it.
std::string_view project_version();

// When the only argument is --help or --version: writes the usage, or the
// name and the version, to standard output and gives the exit status (0,
// or 1 when it could not be written). Otherwise nothing is done.
std::optional<int> info_option(Host& host, Args args, const ProgramInfo& info);

}  // namespace host::posix
