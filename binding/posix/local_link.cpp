/*
 * Plays the resident inside the process: far calls go to a dispatcher function until a set number
 * of answers is used up, and a signature block can be planted in memory.
 */
#include "binding/posix/local_link.h"

#include <algorithm>

#include "protocol/layout.h"

namespace binding {

bool LocalLink::far_call(Registers& regs) {
  ++far_calls_;
  if (answers_left_ == 0) return false;
  // After hang_up_after(2), two calls succeed and the third returns false; a negative count never
  // runs down.
  if (answers_left_ > 0) --answers_left_;
  if (dispatcher_) dispatcher_(regs, segment_.data());
  return true;
}

void LocalLink::place_signature(uint32_t paragraph, uint16_t entry_offset, uint16_t entry_segment) {
  uint8_t* p = &memory_[paragraph * kParagraph];
  p[0] = protocol::kSignatureHead;
  std::copy(std::begin(protocol::kSignatureTail), std::end(protocol::kSignatureTail), p + 1);
  uint8_t* entry = p + protocol::kSignatureEntryOffset;
  entry[0] = static_cast<uint8_t>(entry_offset);
  entry[1] = static_cast<uint8_t>(entry_offset >> 8);
  entry[2] = static_cast<uint8_t>(entry_segment);
  entry[3] = static_cast<uint8_t>(entry_segment >> 8);
}

}  // namespace binding
