// Any list of entry texts: insert_index builds, slot for slot, the index
// that the plain rule builds. The first byte chooses how the rest reads:
// bit 0 puts "Sm" in front of every text, so that long runs share their
// index key; bit 1 maps every byte onto a few letters in both cases,
// accented ones, blanks and line ends, so that key texts tie often.
// Entries end at a line feed (in the mapped form, at any byte from 0xF0 up).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/pbkconv/linear_index.h"

namespace {

constexpr uint8_t kAlphabet[] = {'a',  'A',  ' ', 0,    0x82, 'e', 'E',  'b',
                                 0x86, 0x8F, '1', '\t', 'S',  's', 0xE1, 0xFF};
static_assert(sizeof kAlphabet == 16);

std::vector<pbkconv_test::EntryText> entries(const uint8_t* data, size_t size) {
  std::vector<pbkconv_test::EntryText> texts;
  if (size == 0) return texts;
  const bool shared = data[0] & 1, mapped = data[0] & 2;
  std::vector<uint8_t> text;
  auto start = [&] { text = shared ? std::vector<uint8_t>{'S', 'm'} : std::vector<uint8_t>{}; };
  start();
  for (size_t i = 1; i < size && texts.size() < pbkconv::kIndexCapacity; ++i) {
    const bool ends = mapped ? data[i] >= 0xF0 : data[i] == '\n';
    if (ends) {
      texts.push_back(pbkconv_test::entry_text(text));
      start();
    } else if (text.size() < pbkconv::kTextCapacity) {
      text.push_back(mapped ? kAlphabet[data[i] & 0x0F] : data[i]);
    }
  }
  if (texts.size() < pbkconv::kIndexCapacity) texts.push_back(pbkconv_test::entry_text(text));
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pbkconv_test::ConverterIndex index;
  const std::vector<pbkconv_test::EntryText> texts = entries(data, size);
  if (index.build(texts) != pbkconv_test::linear_index(texts)) std::abort();
  return 0;
}
