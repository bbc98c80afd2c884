#include "aptconv/weekly.h"

#include <algorithm>
#include <cstdint>

#include "host/ascii.h"

namespace aptconv {

bool is_weekly_name(std::string_view name, std::string_view separators) {
  constexpr std::string_view kWeekly = "WEEKLY.DAT";
  const size_t separator = name.find_last_of(separators);
  // Not substr: its range check ends a freestanding program.
  const std::string_view base =
      separator == std::string_view::npos
          ? name
          : std::string_view(name.data() + separator + 1, name.size() - separator - 1);
  if (base.size() != kWeekly.size()) return false;
  for (size_t i = 0; i < base.size(); ++i) {
    if (host::ascii_upper(base[i]) != kWeekly[i]) return false;
  }
  return true;
}

// --- HostFileSource ---------------------------------------------------------

bool HostFileSource::length(uint64_t& length) {
  host::Result<host::FileInfo> info = host_.info(file_);
  if (!info.ok() || info.value.size < 0) return false;
  length = static_cast<uint64_t>(info.value.size);
  return true;
}

bool HostFileSource::rewind() {
  return host_.seek(file_, 0, host::Origin::kStart).ok();
}

bool HostFileSource::skip(int64_t offset) {
  return host_.seek(file_, offset, host::Origin::kCurrent).ok();
}

uint32_t HostFileSource::read(uint8_t* bytes, uint32_t count) {
  host::Result<size_t> r = host_.read(file_, bytes, count);
  return r.ok() ? static_cast<uint32_t>(r.value) : 0;
}

uint32_t HostFileSource::read_block(host::Block block, uint32_t offset, uint32_t count) {
  host::Result<size_t> r = host_.read_block(file_, block, offset, count);
  return r.ok() ? static_cast<uint32_t>(r.value) : 0;
}

// --- Image ------------------------------------------------------------------

bool Image::allocate(uint32_t size) {
  release();
  host::Result<host::Block> block = host_.allocate(size);
  if (!block.ok()) return false;
  block_ = block.value;
  allocated_ = true;
  return true;
}

void Image::release() {
  if (allocated_) host_.release(block_);
  allocated_ = false;
  block_ = {};
}

// --- Reading ----------------------------------------------------------------

namespace {

// Room for the image: L bytes, and at least enough for a full read into
// every place, so that no read can run past it even when the file grows
// while it is read. Zero when no block can be that large.
uint32_t image_size(uint64_t length) {
  if (length > UINT32_MAX) return 0;
  const uint32_t places = static_cast<uint32_t>(length) / kRecordBytes;
  const uint64_t size = std::max<uint64_t>(length, kHeaderBytes + uint64_t{kRecordBytes} * places);
  return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

// One record place, the file positioned at its first byte: the drop mark
// is read before the record, and a marked record is stepped over.
ReadError read_place(Source& source, Image& image) {
  uint8_t mark[kDropMarkBytes];
  if (!source.skip(kDropMarkOffset)) return ReadError::kRead;
  if (source.read(mark, kDropMarkBytes) != kDropMarkBytes) return ReadError::kRead;
  if (!source.skip(-static_cast<int64_t>(kDropMarkOffset + kDropMarkBytes)))
    return ReadError::kRead;
  const bool dropped = (mark[0] | mark[1] | mark[2] | mark[3]) != 0;
  if (dropped) return source.skip(kRecordBytes) ? ReadError::kNone : ReadError::kRead;
  if (source.read_block(image.block(), image.used(), kRecordBytes) != kRecordBytes)
    return ReadError::kRead;
  ++image.kept;
  return ReadError::kNone;
}

}  // namespace

ReadError read_weekly(Source& source, Image& image, uint64_t memory_limit) {
  image.release();
  image.file_length = 0;
  image.kept = 0;

  // The length comes first, without moving the read position.
  uint64_t length = 0;
  if (!source.length(length)) return ReadError::kRead;

  const uint32_t size = image_size(length);
  if (size == 0 || size > memory_limit || !image.allocate(size)) return ReadError::kMemory;
  image.file_length = length;

  if (!source.rewind()) return ReadError::kRead;
  if (source.read_block(image.block(), 0, kHeaderBytes) != kHeaderBytes) return ReadError::kRead;

  const uint32_t places = static_cast<uint32_t>(length) / kRecordBytes;
  for (uint32_t k = 0; k < places; ++k) {
    if (ReadError e = read_place(source, image); e != ReadError::kNone) return e;
  }
  return ReadError::kNone;
}

}  // namespace aptconv
