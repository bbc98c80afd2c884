#include <cstddef>

#include "host/host.h"
#include "host/posix/link/host_link.h"
#include "host/posix/os.h"
#include "pbkconv/pbkconv.h"

int main(int argc, char** argv) {
  host::posix::HostLink link(host::posix::system_os());
  binding::Binding b(link);
  return pbkconv::run(b, host::system_host(),
                      host::Args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)));
}
