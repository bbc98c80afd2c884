// Status words of the resident's services, DOS style, and the texts that
// ErrorText gives for them.
#pragma once

#include <cstdint>
#include <string_view>

#define HALYARD_STATUSES(X)                         \
  X(kOk, 0, "")                                     \
  X(kNoSuchService, 1, "")                          \
  X(kFileNotFound, 2, "File not found")             \
  X(kPathNotFound, 3, "Path not found")             \
  X(kTooManyOpenFiles, 4, "Too many open files")    \
  X(kAccessDenied, 5, "Access denied")              \
  X(kInvalidHandle, 6, "Invalid handle")            \
  X(kInsufficientMemory, 8, "Insufficient memory")  \
  X(kBadPointer, 9, "Invalid memory block address") \
  X(kWriteFault, 29, "Write fault")                 \
  X(kReadFault, 30, "Read fault")                   \
  X(kGeneralFailure, 31, "General failure")         \
  X(kDiskFull, 203, "Disk full")                    \
  X(kFileExists, 217, "File exists")

namespace protocol {

enum Status : uint16_t {
#define HALYARD_STATUS_ENUM(name, value, text) name = value,
  HALYARD_STATUSES(HALYARD_STATUS_ENUM)
#undef HALYARD_STATUS_ENUM
};

// The macro services' answer for a slot out of range or a body without room.
inline constexpr uint16_t kNoRoom = 0xFFFF;

// The text of a status with one of its own; empty for the others, which
// read "Error N".
constexpr std::string_view status_text(uint16_t status) {
  switch (status) {
#define HALYARD_STATUS_TEXT(name, value, text) \
  case value:                                  \
    return text;
    HALYARD_STATUSES(HALYARD_STATUS_TEXT)
#undef HALYARD_STATUS_TEXT
  }
  return {};
}

}  // namespace protocol
