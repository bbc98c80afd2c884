// The weekly data file. The name check, and the reader that turns
// the file into the conversion image, dropping marked records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "host/platform.h"

namespace aptconv {

inline constexpr uint32_t kHeaderBytes = 4;
inline constexpr uint32_t kRecordBytes = 56;
inline constexpr uint32_t kDropMarkOffset = 47;  // bytes 4 to 7 of the trailing block
inline constexpr uint32_t kDropMarkBytes = 4;

// The name check: the base name (after the last of `separators`) equals
// "WEEKLY.DAT", the letters A to Z folded, every other byte as itself.
bool is_weekly_name(std::string_view name, std::string_view separators = host::kNameSeparators);

// The weekly data file as the reader sees it: opened for binary reading.
class Source {
 public:
  // The length in bytes, found without moving the position.
  virtual bool length(uint64_t& length) = 0;
  // Positions at the start of the file.
  virtual bool rewind() = 0;
  // Moves the position by offset bytes from where it is.
  virtual bool skip(int64_t offset) = 0;
  // Reads up to count bytes; fewer at the end of the file or on an error.
  virtual uint32_t read(uint8_t* bytes, uint32_t count) = 0;
  // The same, into a block at offset (the image lies outside the data
  // segment on DOS).
  virtual uint32_t read_block(host::Block block, uint32_t offset, uint32_t count) = 0;

 protected:
  ~Source() = default;
};

// A file opened through the host.
class HostFileSource final : public Source {
 public:
  HostFileSource(host::Host& host, host::File file) : host_(host), file_(file) {}
  bool length(uint64_t& length) override;
  bool rewind() override;
  bool skip(int64_t offset) override;
  uint32_t read(uint8_t* bytes, uint32_t count) override;
  uint32_t read_block(host::Block block, uint32_t offset, uint32_t count) override;

 private:
  host::Host& host_;
  host::File file_;
};

// The conversion image: the header, then the kept records back to back,
// in one block of the host's, given back when the image ends.
class Image {
 public:
  explicit Image(host::Host& host) : host_(host) {}
  ~Image() { release(); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A zero-filled block of size bytes, in place of any earlier one.
  bool allocate(uint32_t size);
  void release();

  host::Host& host() const { return host_; }
  host::Block block() const { return block_; }
  uint32_t capacity() const { return allocated_ ? block_.size : 0; }

  uint64_t file_length = 0;  // L
  uint32_t kept = 0;         // M
  // Bytes of the image that make the appointment file: 4 + 56 * M.
  uint32_t used() const { return kHeaderBytes + kRecordBytes * kept; }

 private:
  host::Host& host_;
  host::Block block_{};
  bool allocated_ = false;
};

enum class ReadError { kNone, kRead, kMemory };

// Reads the weekly data file into image. memory_limit caps the image's size
// (a test seam for "Not enough memory"); the default is no cap beyond the
// host's.
ReadError read_weekly(Source& source, Image& image, uint64_t memory_limit = UINT64_MAX);

}  // namespace aptconv
