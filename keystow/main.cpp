#include "binding/binding.h"
#include "binding/host_link.h"
#include "host/host.h"
#include "host/posix/os.h"
#include "keystow/keystow.h"

int main(int argc, char** argv) {
  binding::HostLink link(host::posix::system_os());
  binding::Binding b(link);
  return keystow::run(b, host::system_host(), host::Args(argv + 1, static_cast<size_t>(argc - 1)));
}
