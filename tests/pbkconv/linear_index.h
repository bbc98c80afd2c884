// The index built two ways from the same entry texts: by the plain rule (a
// scan for the run of equal keys, a scan along it comparing each key text,
// a move of everything behind) and by the converter's insert_index. Each
// entry's first block is its number, from 1.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "binding/binding.h"
#include "binding/posix/local_link.h"
#include "host/posix/fake_host.h"
#include "pbkconv/converter.h"
#include "pbkconv/index_order.h"
#include "pbkconv/layout.h"

namespace pbkconv_test {

// An entry's text area: its text, zero-filled to at least 15 bytes.
using EntryText = std::vector<uint8_t>;

struct IndexSlot {
  uint16_t first_block = 0;
  uint16_t key = 0;
  bool operator==(const IndexSlot&) const = default;
};

inline EntryText entry_text(std::vector<uint8_t> text) {
  if (text.size() < pbkconv::kKeyTextLength) text.resize(pbkconv::kKeyTextLength, 0);
  return text;
}

inline std::vector<IndexSlot> linear_index(const std::vector<EntryText>& texts) {
  using KeyText = std::array<uint8_t, pbkconv::kKeyTextLength>;
  std::vector<IndexSlot> slots;
  std::vector<KeyText> key_texts;
  for (size_t e = 0; e < texts.size(); ++e) {
    const uint8_t* t = texts[e].data();
    const uint16_t key = pbkconv::index_key(t);
    size_t j = slots.size();
    while (j > 0 && slots[j - 1].key > key) --j;
    size_t i = 0;
    while (i < j && slots[i].key < key) ++i;
    while (i < j && pbkconv::collate_compare(t, pbkconv::kKeyTextLength, key_texts[i].data(),
                                             pbkconv::kKeyTextLength) > 0)
      ++i;
    KeyText kt;
    pbkconv::make_key_text(t, kt.data());
    slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(i),
                 IndexSlot{static_cast<uint16_t>(e + 1), key});
    key_texts.insert(key_texts.begin() + static_cast<std::ptrdiff_t>(i), kt);
  }
  return slots;
}

// The converter's own insertion, in a work area of its own.
class ConverterIndex {
 public:
  ConverterIndex() : b_(link_), c_(b_, console_) {
    ok_ = pbkconv::allocate_work_area(c_) == pbkconv::Flow::kOn;
  }

  // An index of these texts alone, whatever was built before.
  std::vector<IndexSlot> build(const std::vector<EntryText>& texts) {
    std::vector<IndexSlot> slots;
    if (!ok_ || texts.size() > pbkconv::kIndexCapacity) return slots;
    binding::Segment& s = c_.seg();
    s.set_word(static_cast<uint16_t>(c_.work.header + pbkconv::kEntryCountOffset), 0);
    for (size_t e = 0; e < texts.size(); ++e) {
      const size_t length = std::min<size_t>(texts[e].size(), pbkconv::kTextCapacity);
      std::fill_n(s.at(c_.work.text()), pbkconv::kTextCapacity, 0);
      std::copy_n(texts[e].begin(), length, s.at(c_.work.text()));
      pbkconv::insert_index(c_, static_cast<uint16_t>(e + 1), c_.work.text());
    }
    const int n = s.word(static_cast<uint16_t>(c_.work.header + pbkconv::kEntryCountOffset));
    for (int i = 0; i < n; ++i) {
      const auto at =
          static_cast<uint16_t>(c_.work.header + pbkconv::kIndexOffset + pbkconv::kSlotSize * i);
      slots.push_back({s.word(at), s.word(static_cast<uint16_t>(at + 2))});
    }
    return slots;
  }

 private:
  binding::LocalLink link_;
  binding::Binding b_;
  host::FakeHost console_;
  pbkconv::Converter c_;
  bool ok_ = false;
};

}  // namespace pbkconv_test
