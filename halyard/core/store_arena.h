// The bytes that hold the macro store's bodies. On DOS they lie outside the
// resident's data segment, so the store reaches them only through get and
// put of byte ranges.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace halyard {

class StoreArena {
 public:
  virtual uint32_t size() const = 0;
  // Both require [at, at + size) inside the arena.
  virtual void get(uint32_t at, std::span<uint8_t> into) const = 0;
  virtual void put(uint32_t at, std::span<const uint8_t> from) = 0;

 protected:
  ~StoreArena() = default;
};

// An arena over a buffer that its owner supplies.
class BufferArena final : public StoreArena {
 public:
  explicit BufferArena(std::span<uint8_t> bytes) : bytes_(bytes) {}

  uint32_t size() const override { return static_cast<uint32_t>(bytes_.size()); }
  void get(uint32_t at, std::span<uint8_t> into) const override {
    std::memcpy(into.data(), bytes_.data() + at, into.size());
  }
  void put(uint32_t at, std::span<const uint8_t> from) override {
    std::memcpy(bytes_.data() + at, from.data(), from.size());
  }

 private:
  std::span<uint8_t> bytes_;
};

}  // namespace halyard
