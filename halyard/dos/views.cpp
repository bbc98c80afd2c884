#include "halyard/dos/views.h"

namespace halyard::dos_resident {

std::span<const uint8_t> StoreViewReader::file_name() const {
  return {view_.file_name.data(), view_.file_name_length};
}

const SlotRecord& StoreViewReader::slot(int slot) const {
  return view_.slots[static_cast<size_t>(slot)];
}

void StoreViewReader::read_body(int slot, uint32_t from, std::span<uint8_t> into) const {
  place_get(view_.arena, this->slot(slot).start + from, into.data(), into.size());
}

void ConsoleSink::write(std::string_view text) {
  for (char c : text) {
    if (size_ + 2 > sizeof buffer_) flush();
    if (c == '\n') buffer_[size_++] = '\r';
    buffer_[size_++] = c;
  }
}

void ConsoleSink::flush() {
  constexpr uint16_t kStdout = 1;
  if (size_ == 0) return;
  dos::Regs r;
  r.ax = 0x4000;
  r.bx = kStdout;
  r.cx = size_;
  r.dx = dos::offset_of(buffer_);
  // As on the host's console: what the output cannot take is dropped.
  (void)dos::call(r);
  size_ = 0;
}

}  // namespace halyard::dos_resident
