#include <cstddef>

#include "binding/host_link.h"
#include "host/host.h"
#include "host/posix/os.h"
#include "pbkconv/pbkconv.h"

int main(int argc, char** argv) {
  binding::HostLink link(host::posix::system_os());
  binding::Binding b(link);
  return pbkconv::run(b, host::system_host(),
                      host::Args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)));
}
