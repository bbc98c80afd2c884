#include <string>
#include <vector>

#include "aptconv/aptconv.h"
#include "host/host.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return aptconv::run(host::system_host(), args);
}
