#include "halyard/posix/status.h"

#include <cerrno>

#include "protocol/status.h"

namespace halyard {

uint16_t status_for_errno(int error, Direction direction) {
  using namespace protocol;
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kInsufficientMemory;
    case EFAULT:
      return kBadPointer;
    case EIO:
      return direction == Direction::kWriting ? kWriteFault : kReadFault;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EEXIST:
      return kFileExists;
    default:
      return kGeneralFailure;
  }
}

}  // namespace halyard
