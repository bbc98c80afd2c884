#include "binding/binding.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "protocol/layout.h"

namespace binding {

Binding::Binding(Link& link)
    : link_(link),
      segment_(link.segment()),
      regs_(link.start_registers()),
      next_static_(link.static_area().first),
      static_limit_(link.static_area().limit) {}

// The first byte is compared on its own and only the tail is held as a
// constant, so this program never holds the whole signature. On a match,
// rest holds the tail and the service entry behind it.
bool Binding::matches_signature(std::span<const uint8_t> image, uint32_t paragraph,
                                SignatureRest& rest) const {
  const uint32_t at = paragraph * kParagraph;
  if (!image.empty()) {
    if (at >= image.size() || image[at] != protocol::kSignatureHead) return false;
    if (!read_image(image, at + 1, rest)) return false;
  } else {
    uint8_t head = 0;
    if (!link_.read_conventional(at, {&head, 1}) || head != protocol::kSignatureHead) return false;
    if (!link_.read_conventional(at + 1, rest)) return false;
  }
  return std::equal(std::begin(protocol::kSignatureTail), std::end(protocol::kSignatureTail),
                    rest.begin());
}

int16_t Binding::ResidentFind() {
  if (discovery_state_ != -1) return discovery_state_;
  SignatureRest rest{};
  const std::span<const uint8_t> image = link_.conventional_image();
  for (uint32_t paragraph = regs_.cs; paragraph >= 1; --paragraph) {
    if (!matches_signature(image, paragraph, rest)) continue;
    if (service_entry_.segment == 0) {
      const uint8_t* entry = &rest[protocol::kSignatureEntryOffset - 1];
      service_entry_.offset = static_cast<uint16_t>(entry[0] | entry[1] << 8);
      service_entry_.segment = static_cast<uint16_t>(entry[2] | entry[3] << 8);
    }
    discovery_state_ = 1;
    regs_.flags &= ~kFlagDirection;
    return discovery_state_;
  }
  service_entry_.offset = 0;
  discovery_state_ = 0;
  regs_.flags &= ~kFlagDirection;
  return discovery_state_;
}

uint16_t Binding::reserve(uint16_t size) {
  uint32_t at = next_static_;
  uint32_t end = at + size;
  if (end > static_limit_) return 0;
  next_static_ = static_cast<uint16_t>((end + 1) & ~1u);
  std::memset(segment_.at(static_cast<uint16_t>(at)), 0, size);
  return static_cast<uint16_t>(at);
}

}  // namespace binding
