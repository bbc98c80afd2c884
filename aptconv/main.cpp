#include "aptconv/aptconv.h"
#include "host/host.h"

int main(int argc, char** argv) {
  return aptconv::run(host::system_host(), host::Args(argv + 1, static_cast<size_t>(argc - 1)));
}
