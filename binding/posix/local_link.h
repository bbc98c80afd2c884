// An in-process link, host-only: the segment and conventional memory are
// plain arrays and the far call is a function call. For tests, fuzzing and
// benchmarks.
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
  bool read_conventional(uint32_t at, std::span<uint8_t> out) override {
    ++memory_requests_;
    return read_image(memory_, at, out);
  }
  bool far_call(Registers& regs) override;
  // The memory is read in place by scans once image_in_place(true) is set.
  std::span<const uint8_t> conventional_image() override {
    if (!in_place_) return {};
    ++memory_requests_;
    return memory_;
  }
  void image_in_place(bool in_place) { in_place_ = in_place; }

  std::vector<uint8_t>& memory() { return memory_; }
  void set_dispatcher(Dispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  // Reads of conventional memory so far.
  int memory_requests() const { return memory_requests_; }
  // Far calls so far, answered or not.
  int far_calls() const { return far_calls_; }
  // The resident answers this many more calls, then is gone: every far
  // call after them returns false without reaching the dispatcher.
  void hang_up_after(int answered) { answers_left_ = answered; }

  // Writes a signature block at paragraph with the given service entry.
  void place_signature(uint32_t paragraph, uint16_t entry_offset, uint16_t entry_segment);

 private:
  Dispatcher dispatcher_;
  std::vector<uint8_t> memory_;
  alignas(16) std::array<uint8_t, kSegmentSize> segment_{};
  int memory_requests_ = 0;
  int far_calls_ = 0;
  int answers_left_ = -1;  // no end
  bool in_place_ = false;
};

}  // namespace binding
