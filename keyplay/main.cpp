#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/host_link.h"
#include "host/host.h"
#include "keyplay/keyplay.h"

int main(int argc, char** argv) {
  host::Host& host = host::system_host();
  binding::HostLink link(host);
  binding::Binding b(link);
  return keyplay::run(b, host, std::vector<std::string>(argv + 1, argv + argc));
}
