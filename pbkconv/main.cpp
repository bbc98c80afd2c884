#include <string>
#include <vector>

#include "host/posix/link/host_link.h"
#include "host/posix/os.h"
#include "pbkconv/pbkconv.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  host::posix::Os& h = host::posix::system_os();
  host::posix::HostLink link(h);
  binding::Binding b(link);
  return pbkconv::run(b, h, args);
}
