// "/?" as the only argument, as DOS users ask a program how to use it: the
// program prints its usage and ends with status 0 before anything else.
#pragma once

#include <string_view>

#include "host/host.h"

namespace host::dos {

inline constexpr std::string_view kHelpWord = "/?";

inline bool help_asked(Args args) {
  return args.size() == 1 && std::string_view(args[0]) == kHelpWord;
}

// Status 0, or 1 when the usage could not be written.
inline int show_help(Host& host, std::string_view usage) {
  const Result<size_t> written = host.console_write(usage.data(), usage.size());
  return written.ok() && written.value == usage.size() ? 0 : 1;
}

}  // namespace host::dos
