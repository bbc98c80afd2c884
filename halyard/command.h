// The `halyard` command line: start, serve, stop, slots, trace, played.
#pragma once

#include <string>
#include <vector>

namespace halyard {

int command_main(const std::vector<std::string>& args);

}  // namespace halyard
