// fuzz_input_reader: random user input in random reads and pauses, random
// wanted keys and expected replies. Every byte comes out once, in order
// (keys with the bytes they came as), and nothing stays held once its
// pause is over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "halyard/posix/shell/input_reader.h"

namespace {

using halyard::shell::InputEvent;
using halyard::shell::InputReader;
using halyard::shell::KeyTable;

const KeyTable& table() {
  static const KeyTable t("UTF-8", 0x7F);
  return t;
}

// Takes one byte from the front, 0 when none is left.
uint8_t take(const uint8_t*& data, size_t& size) {
  if (size == 0) return 0;
  --size;
  return *data++;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int64_t kHoldMs = 50;
  InputReader reader(table(), kHoldMs);
  // Header: how many wanted keys, each an index into the table's sequences.
  const auto& sequences = table().sequences();
  std::vector<uint16_t> wanted;
  for (int n = take(data, size) % 8; n > 0; --n) {
    const size_t at = (take(data, size) << 8 | take(data, size)) % sequences.size();
    wanted.push_back(sequences[at].key);
  }
  if (!wanted.empty() && wanted[0] == sequences[0].key)
    reader.want_all();
  else
    reader.want(wanted);

  std::string input;
  std::string output;
  std::vector<InputEvent> events;
  int64_t now = 0;
  // Then records: a control byte (length of the read, a pause, a reply
  // expected) and the bytes read.
  while (size > 0) {
    const uint8_t control = take(data, size);
    if (control & 0x80) reader.expect_reply(now);
    now += (control & 0x40) ? kHoldMs : (control & 0x3) * 10;
    reader.expire(now, events);
    const size_t length = std::min<size_t>(size, control & 0x1F);
    input.append(reinterpret_cast<const char*>(data), length);
    reader.feed({data, length}, now, events);
    data += length;
    size -= length;
  }
  now += kHoldMs;
  reader.expire(now, events);
  if (reader.deadline() != -1) std::abort();  // something still held
  for (const InputEvent& e : events) {
    if (e.bytes.empty()) std::abort();
    output += e.bytes;
  }
  if (output != input) std::abort();  // a byte lost, added or moved
  return 0;
}
