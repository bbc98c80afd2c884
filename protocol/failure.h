// What went wrong with a system call, in the terms both platforms share,
// and the status word each failure gives a client of the resident. Each
// platform maps its own codes to these kinds once, in its host folder.
#pragma once

#include <cstdint>

#include "protocol/status.h"

namespace protocol {

enum class Error : uint8_t {
  kNone,
  kNotFound,      // no such file
  kPathNotFound,  // no such directory on the way, or a name too long
  kAccessDenied,  // not permitted, read-only, or a directory where a file was wanted
  kExists,
  kNoSpace,
  kIo,
  kTooManyOpen,
  kNoMemory,
  kBadHandle,   // no such open file
  kBadPointer,  // an address outside the caller's memory
  kInvalid,     // a bad argument
  kOther,
};

// Whether a failing call moved bytes towards the file: an input or output
// fault reads as a write fault then, and as a read fault otherwise.
enum class Direction : uint8_t { kReading, kWriting };

constexpr uint16_t status_for(Error error, Direction direction) {
  switch (error) {
    case Error::kNone:
      return kOk;
    case Error::kNotFound:
      return kFileNotFound;
    case Error::kPathNotFound:
      return kPathNotFound;
    case Error::kAccessDenied:
      return kAccessDenied;
    case Error::kExists:
      return kFileExists;
    case Error::kNoSpace:
      return kDiskFull;
    case Error::kIo:
      return direction == Direction::kWriting ? kWriteFault : kReadFault;
    case Error::kTooManyOpen:
      return kTooManyOpenFiles;
    case Error::kNoMemory:
      return kInsufficientMemory;
    case Error::kBadHandle:
      return kInvalidHandle;
    case Error::kBadPointer:
      return kBadPointer;
    case Error::kInvalid:
    case Error::kOther:
      break;
  }
  return kGeneralFailure;
}

}  // namespace protocol
