// The weekly data file. The name check, and the reader that turns
// the file into the conversion image, dropping marked records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "host/posix/os.h"

namespace aptconv {

inline constexpr size_t kHeaderBytes = 4;
inline constexpr size_t kRecordBytes = 56;
inline constexpr size_t kDropMarkOffset = 47;  // bytes 4 to 7 of the trailing block
inline constexpr size_t kDropMarkBytes = 4;

// The name check: the base name (after the last '\\' or '/') equals
// "WEEKLY.DAT", the letters A to Z folded, every other byte as itself.
bool is_weekly_name(std::string_view name);

// The weekly data file as the reader sees it: opened for binary reading.
class Source {
 public:
  virtual ~Source() = default;
  // The length in bytes, found without moving the position.
  virtual bool length(uint64_t& length) = 0;
  // Positions at the start of the file.
  virtual bool rewind() = 0;
  // Moves the position by offset bytes from where it is.
  virtual bool skip(int64_t offset) = 0;
  // Reads up to count bytes; fewer at the end of the file or on an error.
  virtual size_t read(uint8_t* buffer, size_t count) = 0;
};

// A file opened through the host.
class HostFileSource final : public Source {
 public:
  HostFileSource(host::posix::Os& host, int fd) : host_(host), fd_(fd) {}
  bool length(uint64_t& length) override;
  bool rewind() override;
  bool skip(int64_t offset) override;
  size_t read(uint8_t* buffer, size_t count) override;

 private:
  host::posix::Os& host_;
  int fd_;
};

// File contents held in memory (tests and fuzzing).
class MemorySource final : public Source {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool length(uint64_t& length) override;
  bool rewind() override;
  bool skip(int64_t offset) override;
  size_t read(uint8_t* buffer, size_t count) override;

 private:
  const uint8_t* data_;
  size_t size_;
  int64_t position_ = 0;
};

struct FreeBytes {
  void operator()(uint8_t* p) const { std::free(p); }
};

// The conversion image: the header, then the kept records back to back.
struct Image {
  std::unique_ptr<uint8_t[], FreeBytes> bytes;
  uint64_t file_length = 0;  // L
  size_t capacity = 0;       // at least L, and room for every record place
  size_t kept = 0;           // M
  // Bytes of the image that make the appointment file: 4 + 56 * M.
  size_t used() const { return kHeaderBytes + kRecordBytes * kept; }
};

enum class ReadError { kNone, kRead, kMemory };

// "Error in reading .DAT file" or "Not enough memory".
const char* read_message(ReadError error);

// Reads the weekly data file into image. memory_limit caps the image's size
// (a test seam for "Not enough memory"); the default is no cap.
ReadError read_weekly(Source& source, Image& image, uint64_t memory_limit = UINT64_MAX);

}  // namespace aptconv
