// Status words of the resident's services and the texts that ErrorText
// gives for them.
#pragma once

#include <cstdint>
#include <string>

namespace halyard {

constexpr uint16_t kOk = 0;
constexpr uint16_t kNoSuchService = 1;  // also a seek origin other than 0, 1, 2
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kInsufficientMemory = 8;
constexpr uint16_t kBadPointer = 9;
constexpr uint16_t kWriteFault = 29;
constexpr uint16_t kReadFault = 30;
constexpr uint16_t kGeneralFailure = 31;
constexpr uint16_t kDiskFull = 203;
constexpr uint16_t kFileExists = 217;

// The macro services' answer for a slot out of range or a body without room.
constexpr uint16_t kNoRoom = 0xFFFF;

// Whether a failing call moved bytes towards the file: EIO reads as a
// write fault then, and as a read fault otherwise.
enum class Direction { kReading, kWriting };

uint16_t status_for_errno(int error, Direction direction);
std::string error_text(uint16_t status);

}  // namespace halyard
