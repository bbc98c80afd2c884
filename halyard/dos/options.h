// HALYARD's command line on DOS: load options, or one inspection word.
#pragma once

#include <string_view>

#include "halyard/dos/resident.h"
#include "host/host.h"
#include "host/text.h"

namespace halyard::dos_resident {

enum class Request : uint8_t { kLoad, kCommand, kUsage };

struct Parsed {
  Request request = Request::kUsage;
  Config config;
  Command command = Command::kSlots;
  // For kUsage: what was not understood, naming the word.
  host::Text<96> complaint;
};

// Words compare without regard to case, as DOS compares names.
Parsed parse_command_line(host::Args args);

}  // namespace halyard::dos_resident
