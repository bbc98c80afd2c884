// The `halyard` command line: start, serve, stop, status, slots, trace, played.
#pragma once

#include <string>
#include <vector>

#include "host/posix/os.h"

namespace halyard {

int command_main(host::posix::Os& os, const std::vector<std::string>& args);

}  // namespace halyard
