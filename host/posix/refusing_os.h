// An Os whose every call fails with ENOSYS: the base of hosts for tests and
// fuzz targets that provide only the few calls they need. A limited open
// is the host's own open, and no file of it lies in /proc.
#pragma once

#include <errno.h>

#include <cstdlib>

#include "host/posix/os.h"

namespace host::posix {

// The refusals ignore what they are given.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define HOST_POSIX_REFUSE(op, name, parameters, arguments, refused) \
  SysResult name parameters override {                              \
    return refused;                                                 \
  }
#define HOST_POSIX_REFUSE_SURE(type, name, parameters, arguments, refused) \
  type name parameters override {                                          \
    return refused;                                                        \
  }

class RefusingOs : public Os {
 public:
  HOST_POSIX_FILE_CALLS(HOST_POSIX_REFUSE)
  HOST_POSIX_FILE_SURE_CALLS(HOST_POSIX_REFUSE_SURE)
  HOST_POSIX_SYSTEM_CALLS(HOST_POSIX_REFUSE)
  HOST_POSIX_SYSTEM_SURE_CALLS(HOST_POSIX_REFUSE_SURE)
  [[noreturn]] void exit_now(int) override { std::abort(); }
};

#undef HOST_POSIX_REFUSE
#undef HOST_POSIX_REFUSE_SURE
#pragma GCC diagnostic pop

}  // namespace host::posix
