#include "halyard/posix/store_image.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "halyard/core/client_segment.h"

namespace halyard {
namespace {

constexpr uint16_t kParagraph = 0x1000;
constexpr size_t kSlotHeader = protocol::kDescriptionSize + 4;
constexpr size_t kCountSize = 4;

void put_word(std::string& out, uint16_t w) {
  out += static_cast<char>(w & 0xFF);
  out += static_cast<char>(w >> 8);
}

uint16_t word_at(const std::string& in, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) | static_cast<uint8_t>(in[at + 1])
                                                                  << 8);
}

}  // namespace

std::string store_image(const MacroStore& store, uint32_t changes) {
  std::string out;
  put_word(out, static_cast<uint16_t>(changes & 0xFFFF));
  put_word(out, static_cast<uint16_t>(changes >> 16));
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    const SlotRecord& s = store.slot(i);
    out.append(s.description.begin(), s.description.end());
    put_word(out, s.key);
    put_word(out, s.length);
    const size_t at = out.size();
    out.resize(at + s.length);
    store.read_body(i, 0, {reinterpret_cast<uint8_t*>(out.data() + at), s.length});
  }
  return out;
}

std::string image_digest(const std::string& image) {
  uint32_t h = 0x811c9dc5u;
  for (char c : image) h = (h ^ static_cast<uint8_t>(c)) * 0x01000193u;
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(h));
  return text;
}

std::string store_after_command(const StoreAfter& asked) {
  return kStoreAfterCommand + asked.digest + " " + std::to_string(asked.terminal);
}

bool parse_store_after(const std::string& words, StoreAfter& asked) {
  const size_t blank = words.find(' ');
  if (blank == std::string::npos || blank + 1 == words.size() || words.size() - blank > 8)
    return false;
  asked.digest = words.substr(0, blank);
  asked.terminal = 0;
  for (size_t i = blank + 1; i < words.size(); ++i) {
    if (words[i] < '0' || words[i] > '9') return false;
    asked.terminal = asked.terminal * 10 + (words[i] - '0');
  }
  return true;
}

bool parse_played_slot(const std::string& words, int& slot) {
  if (words.empty() || words.size() > 3) return false;
  slot = 0;
  for (char c : words) {
    if (c < '0' || c > '9') return false;
    slot = slot * 10 + (c - '0');
  }
  return MacroStore::is_slot(slot);
}

ImageStore::ImageStore() : bytes_(MacroStore::kLargestUse), arena_(bytes_), store_(arena_) {}

bool ImageStore::load(const std::string& image) {
  // Checked whole first, so that a damaged image changes nothing.
  size_t at = kCountSize;
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    if (at + kSlotHeader > image.size()) return false;
    at += kSlotHeader + word_at(image, at + kSlotHeader - 2);
  }
  if (at != image.size()) return false;
  std::vector<uint8_t> segment(protocol::kSegmentSize, ' ');
  MappedSegment mapped(segment.data(), kParagraph);
  at = kCountSize;
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    std::copy_n(image.begin() + static_cast<long>(at), protocol::kDescriptionSize, segment.begin());
    at += protocol::kDescriptionSize;
    const uint16_t key = word_at(image, at), length = word_at(image, at + 2);
    at += 4;
    store_.set_description(i, mapped, 0, key);
    // Bodies longer than a segment less its description do not fit one.
    const uint16_t body_at = protocol::kDescriptionSize;
    const uint16_t fit =
        static_cast<uint16_t>(std::min<size_t>(length, protocol::kSegmentSize - body_at));
    std::copy_n(image.begin() + static_cast<long>(at), fit, segment.begin() + body_at);
    (void)store_.set_body(i, mapped, body_at, fit);
    at += length;
  }
  return true;
}

}  // namespace halyard
