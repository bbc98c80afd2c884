// An in-process link: the segment and conventional memory are plain arrays
// and the far call is a function call. For tests, fuzzing and benchmarks.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "binding/link.h"

namespace binding {

class LocalLink final : public Link {
 public:
  using Dispatcher = std::function<void(Registers&, uint8_t* segment)>;

  explicit LocalLink(Dispatcher dispatcher = {})
      : dispatcher_(std::move(dispatcher)), memory_(kConventionalSize, 0) {}

  uint8_t* segment() override { return segment_.data(); }
  std::span<const uint8_t> conventional_memory() override {
    ++memory_requests_;
    return memory_;
  }
  bool far_call(Registers& regs) override {
    if (dispatcher_) dispatcher_(regs, segment_.data());
    return true;
  }

  std::vector<uint8_t>& memory() { return memory_; }
  void set_dispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  int memory_requests() const { return memory_requests_; }

  // Writes a signature block at paragraph with the given service entry.
  void place_signature(uint32_t paragraph, uint16_t entry_offset, uint16_t entry_segment);

 private:
  Dispatcher dispatcher_;
  std::vector<uint8_t> memory_;
  alignas(16) std::array<uint8_t, kSegmentSize> segment_{};
  int memory_requests_ = 0;
};

}  // namespace binding
