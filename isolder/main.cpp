#include <string>
#include <vector>

#include "host/host.h"
#include "isolder/isolder.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return isolder::run(host::system_host(), args);
}
