#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/host_link.h"
#include "host/host.h"
#include "keystow/program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  host::Host& h = host::system_host();
  binding::HostLink link(h);
  binding::Binding b(link);
  return keystow::run(b, h, args);
}
