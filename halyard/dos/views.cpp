#include "halyard/dos/views.h"

namespace halyard::dos_resident {

std::span<const uint8_t> StoreViewReader::file_name() const {
  return {view_.file_name.data(), view_.file_name_length};
}

const SlotRecord& StoreViewReader::slot(int slot) const {
  return view_.slots[static_cast<size_t>(slot)];
}

void StoreViewReader::read_body(int slot, uint32_t from, std::span<uint8_t> into) const {
  dos::far_get(view_.arena, this->slot(slot).start + from, into.data(), into.size());
}

void ConsoleSink::write(std::string_view text) {
  for (char c : text) {
    if (size_ == sizeof buffer_) flush();
    buffer_[size_++] = c;
  }
}

void ConsoleSink::flush() {
  if (size_ > 0) (void)host_.console_write(buffer_, size_);
  size_ = 0;
}

}  // namespace halyard::dos_resident
