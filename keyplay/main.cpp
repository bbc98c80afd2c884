#include <string>
#include <vector>

#include "binding/binding.h"
#include "host/posix/link/host_link.h"
#include "host/posix/os.h"
#include "keyplay/keyplay.h"

int main(int argc, char** argv) {
  host::posix::Os& host = host::posix::system_os();
  host::posix::HostLink link(host);
  binding::Binding b(link);
  return keyplay::run(b, host, std::vector<std::string>(argv + 1, argv + argc));
}
