#include "aptconv/weekly.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace aptconv {

bool is_weekly_name(std::string_view name) {
  constexpr std::string_view kWeekly = "WEEKLY.DAT";
  size_t separator = name.find_last_of("\\/");
  std::string_view base = separator == std::string_view::npos ? name : name.substr(separator + 1);
  if (base.size() != kWeekly.size()) return false;
  for (size_t i = 0; i < base.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(base[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c != static_cast<unsigned char>(kWeekly[i])) return false;
  }
  return true;
}

// --- HostFileSource ---------------------------------------------------------

bool HostFileSource::length(uint64_t& length) {
  host::posix::FileStatus status;
  if (!host_.fstat(fd_, status).ok() || status.size < 0) return false;
  length = static_cast<uint64_t>(status.size);
  return true;
}

bool HostFileSource::rewind() {
  return host_.seek(fd_, 0, SEEK_SET).ok();
}

bool HostFileSource::skip(int64_t offset) {
  return host_.seek(fd_, offset, SEEK_CUR).ok();
}

size_t HostFileSource::read(uint8_t* buffer, size_t count) {
  // A read gives all that the file holds up to count, as DOS's does; a
  // partial answer from the host is followed up until the end or an error.
  size_t done = 0;
  while (done < count) {
    host::posix::SysResult r = host_.read(fd_, buffer + done, count - done);
    if (!r.ok() || r.value <= 0) break;
    done += static_cast<size_t>(r.value);
  }
  return done;
}

// --- MemorySource -----------------------------------------------------------

bool MemorySource::length(uint64_t& length) {
  length = size_;
  return true;
}

bool MemorySource::rewind() {
  position_ = 0;
  return true;
}

bool MemorySource::skip(int64_t offset) {
  // As lseek: before the start fails, beyond the end is allowed.
  if (offset < 0 ? position_ < -offset : position_ > std::numeric_limits<int64_t>::max() - offset)
    return false;
  position_ += offset;
  return true;
}

size_t MemorySource::read(uint8_t* buffer, size_t count) {
  if (position_ < 0 || static_cast<uint64_t>(position_) >= size_) return 0;
  size_t n = std::min(count, size_ - static_cast<size_t>(position_));
  std::memcpy(buffer, data_ + position_, n);
  position_ += static_cast<int64_t>(n);
  return n;
}

// --- Reading ----------------------------------------------------------------

const char* read_message(ReadError error) {
  switch (error) {
    case ReadError::kNone:
      break;
    case ReadError::kRead:
      return "Error in reading .DAT file";
    case ReadError::kMemory:
      return "Not enough memory";
  }
  return "";
}

ReadError read_weekly(Source& source, Image& image, uint64_t memory_limit) {
  image = Image{};

  // 1. The length, without moving the read position.
  uint64_t length = 0;
  if (!source.length(length)) return ReadError::kRead;

  // 3. The record places visited.
  const uint64_t places = length / kRecordBytes;

  // 2. The image, zero-filled: L bytes, and at least large enough for a full
  // read into every place, so that no read can run past it even when the
  // file grows while it is read.
  uint64_t capacity = std::max<uint64_t>(length, kHeaderBytes + places * kRecordBytes);
  if (capacity > memory_limit || capacity > std::numeric_limits<size_t>::max() / 2)
    return ReadError::kMemory;
  image.bytes.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1)));
  if (!image.bytes) return ReadError::kMemory;
  image.file_length = length;
  image.capacity = static_cast<size_t>(capacity);
  uint8_t* const bytes = image.bytes.get();

  // 4. The header.
  if (!source.rewind()) return ReadError::kRead;
  if (source.read(bytes, kHeaderBytes) != kHeaderBytes) return ReadError::kRead;
  size_t next = kHeaderBytes;

  // 5. The record places, each drop mark read before its record.
  for (uint64_t k = 0; k < places; ++k) {
    uint8_t mark[kDropMarkBytes];
    if (!source.skip(static_cast<int64_t>(kDropMarkOffset))) return ReadError::kRead;
    if (source.read(mark, kDropMarkBytes) != kDropMarkBytes) return ReadError::kRead;
    if (!source.skip(-static_cast<int64_t>(kDropMarkOffset + kDropMarkBytes)))
      return ReadError::kRead;
    bool dropped = (mark[0] | mark[1] | mark[2] | mark[3]) != 0;
    if (dropped) {
      if (!source.skip(static_cast<int64_t>(kRecordBytes))) return ReadError::kRead;
      continue;
    }
    if (source.read(bytes + next, kRecordBytes) != kRecordBytes) return ReadError::kRead;
    next += kRecordBytes;
    ++image.kept;
  }
  return ReadError::kNone;
}

}  // namespace aptconv
