/*
 * Lays a slot's description and body out in a scratch segment and hands the store offsets into it.
 */
#include "store_fixture.h"

#include <algorithm>

#include "halyard/core/client_segment.h"

namespace machine::testing {
namespace {

constexpr uint16_t kBodyOffset = 64;
constexpr uint16_t kParagraph = 0x1000;

}  // namespace

// The members are built in declaration order: bytes first, then the arena over them, then the
// store.
TestStore::TestStore() : bytes_(2 * protocol::kSegmentSize), arena_(bytes_), store_(arena_) {}

void TestStore::set(int slot, const std::string& description, uint16_t key,
                    const std::vector<uint8_t>& body) {
  std::vector<uint8_t> segment(protocol::kSegmentSize, ' ');
  std::copy_n(description.begin(), std::min<size_t>(description.size(), protocol::kDescriptionSize),
              segment.begin());
  // A body longer than the room behind offset 64 is cut.
  const size_t length = std::min<size_t>(body.size(), protocol::kSegmentSize - kBodyOffset);
  std::copy_n(body.begin(), length, segment.begin() + kBodyOffset);
  halyard::MappedSegment mapped(segment.data(), kParagraph);
  store_.set_description(slot, mapped, 0, key);
  store_.set_body(slot, mapped, kBodyOffset, static_cast<uint16_t>(length));
}

}  // namespace machine::testing
