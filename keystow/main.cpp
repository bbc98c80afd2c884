#include <string>
#include <vector>

#include "binding/binding.h"
#include "host/posix/link/host_link.h"
#include "host/posix/os.h"
#include "keystow/program.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  host::posix::Os& h = host::posix::system_os();
  host::posix::HostLink link(h);
  binding::Binding b(link);
  return keystow::run(b, h, args);
}
