#include <string>
#include <vector>

#include "aptconv/aptconv.h"
#include "host/posix/os.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return aptconv::run(host::posix::system_os(), args);
}
