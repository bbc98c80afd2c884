// A weekly data file held in memory, for the reader's tests and fuzzing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "aptconv/weekly.h"
#include "host/host.h"

namespace aptconv_test {

class MemorySource final : public aptconv::Source {
 public:
  // host: where the image's block lies.
  MemorySource(host::Host& host, const uint8_t* data, size_t size)
      : host_(host), data_(data), size_(size) {}

  bool length(uint64_t& length) override {
    length = size_;
    return true;
  }
  bool rewind() override {
    position_ = 0;
    return true;
  }
  bool skip(int64_t offset) override {
    // As lseek: before the start fails, beyond the end is allowed.
    if (offset < 0 ? position_ < -offset : position_ > std::numeric_limits<int64_t>::max() - offset)
      return false;
    position_ += offset;
    return true;
  }
  uint32_t read(uint8_t* bytes, uint32_t count) override {
    if (position_ < 0 || static_cast<uint64_t>(position_) >= size_) return 0;
    const size_t n = std::min<size_t>(count, size_ - static_cast<size_t>(position_));
    std::copy_n(data_ + position_, n, bytes);
    position_ += static_cast<int64_t>(n);
    return static_cast<uint32_t>(n);
  }
  uint32_t read_block(host::Block block, uint32_t offset, uint32_t count) override {
    std::vector<uint8_t> bytes(count);
    const uint32_t n = read(bytes.data(), count);
    host_.block_put(block, offset, bytes.data(), n);
    return n;
  }

 private:
  host::Host& host_;
  const uint8_t* data_;
  size_t size_;
  int64_t position_ = 0;
};

}  // namespace aptconv_test
