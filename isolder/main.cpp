#include <string>
#include <vector>

#include "host/posix/os.h"
#include "isolder/isolder.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return isolder::run(host::posix::system_os(), args);
}
