#include "halyard/status.h"

#include <cerrno>

namespace halyard {

uint16_t status_for_errno(int error, Direction direction) {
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

std::string error_text(uint16_t status) {
  switch (status) {
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Path not found";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kAccessDenied:
      return "Access denied";
    case kInvalidHandle:
      return "Invalid handle";
    case kInsufficientMemory:
      return "Insufficient memory";
    case kBadPointer:
      return "Invalid memory block address";
    case kWriteFault:
      return "Write fault";
    case kReadFault:
      return "Read fault";
    case kGeneralFailure:
      return "General failure";
    case kDiskFull:
      return "Disk full";
    case kFileExists:
      return "File exists";
    default:
      return "Error " + std::to_string(status);
  }
}

}  // namespace halyard
