/*
 * Provides one PosixHost over system_os() for the whole process, built on first use.
 */
#include "host/posix/posix_host.h"

namespace host {

Host& system_host() {
  static posix::PosixHost host(posix::system_os());
  return host;
}

}  // namespace host
