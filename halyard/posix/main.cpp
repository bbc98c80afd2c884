/*
 * Passes the arguments after the program name to command_main with system_os().
 */
#include <string>
#include <vector>

#include "halyard/posix/command.h"

int main(int argc, char** argv) {
  return halyard::command_main(host::posix::system_os(),
                               std::vector<std::string>(argv + 1, argv + argc));
}
