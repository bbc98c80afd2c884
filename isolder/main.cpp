#include "host/host.h"
#include "isolder/isolder.h"

int main(int argc, char** argv) {
  return isolder::run(host::system_host(), host::Args(argv + 1, static_cast<size_t>(argc - 1)));
}
