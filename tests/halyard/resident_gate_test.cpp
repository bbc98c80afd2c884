// Finding the resident, reading its frame, and refusing frames and
// pointers that leave the client's segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/halyard/resident_rig.h"
#include "tests/support/e2e.h"

namespace {

using binding::kClientDataSegment;
using binding::kSegmentSize;

// The image starts out as 0xEE bytes, not zeros, so a byte that write_memory_image() leaves
// unwritten fails the last check. The signature block is compared first, then blanked, and the
// rest of the image must be zero.
TEST(MemoryImage, HoldsTheSignatureAndEntryAndNothingElse) {
  std::vector<uint8_t> image(binding::kConventionalSize, 0xEE);
  halyard::write_memory_image(image.data());
  const size_t at = size_t{halyard::kSignatureParagraph} * protocol::kParagraph;
  uint8_t expected[protocol::kSignatureBlockSize] = {protocol::kSignatureHead};
  std::copy(std::begin(protocol::kSignatureTail), std::end(protocol::kSignatureTail), expected + 1);
  // The entry is stored low byte first and offset before segment, as a real-mode far pointer lies
  // in memory: an offset of 0x1234 would be the bytes 34 12.
  const uint8_t entry[] = {halyard::kEntryOffset & 0xFF, halyard::kEntryOffset >> 8,
                           halyard::kEntrySegment & 0xFF, halyard::kEntrySegment >> 8};
  std::copy(std::begin(entry), std::end(entry), expected + protocol::kSignatureEntryOffset);
  EXPECT_EQ(std::memcmp(&image[at], expected, sizeof expected), 0);
  std::fill(image.begin() + at, image.begin() + at + sizeof expected, 0);
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; }));
}

TEST(MemoryImage, IsFoundByTheClientScan) {
  rig::Rig r;
  binding::Binding& b = r.client().b();
  // The Rig constructor has already called ResidentFind(), so the scan is over and only its
  // outcome is read here.
  EXPECT_EQ(b.discovery_state(), 1);
  EXPECT_EQ(b.service_entry().offset, halyard::kEntryOffset);
  EXPECT_EQ(b.service_entry().segment, halyard::kEntrySegment);
}

// A segment full of a pattern, so that any stray write shows.
class SegmentDamage : public ::testing::Test {
 protected:
  SegmentDamage() {
    // 7 is odd, so any 256 bytes in a row all differ: offset 0 holds 3, offset 1 holds 10, and
    // offset 37 wraps to 6 (262 - 256).
    for (uint32_t i = 0; i < kSegmentSize; ++i)
      client().segment().set_byte(static_cast<uint16_t>(i), static_cast<uint8_t>(i * 7 + 3));
  }
  rig::Client& client() { return r_.client(); }
  // The call's AX; the segment must be as it was before (frame included).
  uint16_t call_without_damage(uint16_t number, const std::vector<uint16_t>& args,
                               uint16_t sp = 0x8000, uint16_t ss = kClientDataSegment,
                               uint16_t ds = kClientDataSegment) {
    binding::Registers regs;
    regs.bx = number;
    regs.ss = ss;
    regs.ds = regs.es = ds;
    regs.sp = sp;
    // Argument words start 8 bytes above SP and go upwards, so with SP 0x8000 the first is at
    // 0x8008 and the second at 0x800A.
    for (size_t i = 0; i < args.size(); ++i)
      client().segment().set_word(static_cast<uint16_t>(sp + 8 + 2 * i), args[i]);
    // The copy is taken after the frame is in place, so the comparison sees only what dispatch()
    // writes. A service that alters its own argument words fails too.
    std::vector<uint8_t> before(client().segment().base(),
                                client().segment().base() + kSegmentSize);
    r_.resident().dispatch(client().session(), regs, client().segment().base());
    EXPECT_EQ(std::memcmp(before.data(), client().segment().base(), kSegmentSize), 0)
        << "service " << number;
    return regs.ax;
  }
  rig::Rig r_;
};

TEST_F(SegmentDamage, NumbersWithoutAServiceAnswerOneAndDoNothing) {
  const std::string store = r_.resident().slots_json();
  std::vector<uint16_t> numbers = {0xFFFF};
  // Asking named_service() instead of keeping a fixed list means that a service which gains a name
  // drops out of this test by itself. 0xFFFF was added by hand because the loop ends at 0x0200.
  for (uint16_t number = 0; number <= 0x0200; ++number)
    if (protocol::named_service(number) == nullptr) numbers.push_back(number);
  for (uint16_t number : numbers)
    EXPECT_EQ(call_without_damage(number, {0x0100, 0x0200, 0x0010, 0, 0}), protocol::kNoSuchService)
        << number;
  // The check in call_without_damage() covers the client's segment only, so the resident's own
  // slots are compared separately.
  EXPECT_EQ(r_.resident().slots_json(), store);
}

TEST_F(SegmentDamage, FramesOutsideTheSegmentAnswerNine) {
  // FileRead's five words from SP + 8 run past the end of the segment.
  EXPECT_EQ(call_without_damage(protocol::kFileRead, {}, 0xFFF0), protocol::kBadPointer);
  // 0xFFF8 + 8 is 0x10000, just past the end, so not even one argument word fits. With SP 0xFFFF
  // the sum is 0x10007, which must not wrap round to offset 7.
  EXPECT_EQ(call_without_damage(protocol::kKeyCodeFor, {}, 0xFFF8), protocol::kBadPointer);
  EXPECT_EQ(call_without_damage(protocol::kKeyCodeFor, {}, 0xFFFF), protocol::kBadPointer);
  // Here the offsets are good and a segment register is foreign: first SS, which holds the frame,
  // then DS together with ES.
  EXPECT_EQ(call_without_damage(protocol::kKeyCodeFor, {65}, 0x8000, 0x1234),
            protocol::kBadPointer);
  EXPECT_EQ(call_without_damage(protocol::kKeyCodeFor, {65}, 0x8000, kClientDataSegment, 0x1234),
            9);
  // ClientEnter takes no argument words, yet a foreign SS is still refused.
  EXPECT_EQ(call_without_damage(protocol::kClientEnter, {}, 0x8000, 0x1234), protocol::kBadPointer);
  // The last word that still lies inside is read.
  EXPECT_EQ(call_without_damage(protocol::kKeyCodeFor, {65}, 0xFFF6), 65);
}

// One call that must be refused. The text in `what` is both the failure message and the source of
// the test's name, so it has to be unique in the list.
struct BadPointerCase {
  const char* what;
  uint16_t number;
  std::vector<uint16_t> args;
};

class BadPointers : public SegmentDamage, public ::testing::WithParamInterface<BadPointerCase> {};

// The read, write and tell cases name a block at 0x100 that no open has filled. They must still
// answer kBadPointer, so a bad pointer takes precedence over a bad handle.
TEST_P(BadPointers, AnswerNineAndLeaveTheSegmentAlone) {
  EXPECT_EQ(call_without_damage(GetParam().number, GetParam().args), protocol::kBadPointer)
      << GetParam().what;
}

constexpr uint16_t kData = kClientDataSegment;
// One byte too far: a block that starts here has its last byte at offset kSegmentSize, just
// outside.
constexpr uint16_t kBlockRunsOver = protocol::kSegmentSize - protocol::kHandleBlockSize + 1;

// Many ranges end a single byte too far, to catch a limit that is off by one: 0xFF00 + 0x101 and
// 0x8000 + 0x8001 both make 0x10001. A description at 0xFFD9 has 39 bytes left for its 40, and a
// word at 0xFFFF has only its first byte inside.
INSTANTIATE_TEST_SUITE_P(
    EveryPointer, BadPointers,
    ::testing::Values(
        BadPointerCase{
            "open: block runs over", protocol::kFileOpen, {kBlockRunsOver, 0x100, 4, 1, 0}},
        BadPointerCase{"open: name runs over", protocol::kFileOpen, {0x100, 0xFFF0, 0x11, 1, 0}},
        BadPointerCase{
            "create new: name runs over", protocol::kFileCreateNew, {0x100, 0x1000, 0xF001, 0, 0}},
        BadPointerCase{"create: block runs over", protocol::kFileCreate, {0xFFFF, 0x100, 4, 1, 0}},
        BadPointerCase{
            "read: foreign segment", protocol::kFileRead, {0x100, 0x400, 0x1234, 1, 0x500}},
        BadPointerCase{
            "read: buffer runs over", protocol::kFileRead, {0x100, 0xFF00, kData, 0x101, 0x500}},
        BadPointerCase{
            "read: count word runs over", protocol::kFileRead, {0x100, 0x400, kData, 1, 0xFFFF}},
        BadPointerCase{"write: foreign segment", protocol::kFileWrite, {0x100, 0x400, 0, 4}},
        BadPointerCase{
            "write: buffer runs over", protocol::kFileWrite, {0x100, 0x8000, kData, 0x8001}},
        BadPointerCase{"seek: block runs over", protocol::kFileSeek, {kBlockRunsOver, 0, 0, 0}},
        BadPointerCase{"tell: position runs over", protocol::kFileTell, {0x100, 0xFFFD}},
        BadPointerCase{"close: block runs over", protocol::kFileClose, {0xFFF0}},
        BadPointerCase{
            "error text: buffer runs over", protocol::kErrorText, {2, 0xFFF0, 127, 0x500}},
        BadPointerCase{
            "error text: length runs over", protocol::kErrorText, {2, 0x400, 127, 0xFFFF}},
        BadPointerCase{"delete: name runs over", protocol::kFileDelete, {0xFFFE, 3, 0}},
        BadPointerCase{"get description: buffer runs over",
                       protocol::kMacroGetDescription,
                       {0, 0xFFE0, 0x500, kData}},
        BadPointerCase{"get description: foreign key",
                       protocol::kMacroGetDescription,
                       {0, 0x400, 0x500, 0x2000}},
        BadPointerCase{"get description: key runs over",
                       protocol::kMacroGetDescription,
                       {0, 0x400, 0xFFFF, kData}},
        BadPointerCase{
            "set description: runs over", protocol::kMacroSetDescription, {0, 0xFFD9, 0x41}},
        BadPointerCase{"set body: runs over", protocol::kMacroSetBody, {0, 0xFF00, 0x0101}}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

// The other side of the limit: 0xFF00 + 0x0100 is exactly 0x10000, so the last byte used is 0xFFFF
// and the call must succeed.
TEST_F(SegmentDamage, APointerRightUpToTheEndIsGood) {
  EXPECT_EQ(call_without_damage(protocol::kMacroSetBody, {0, 0xFF00, 0x0100}), 0);
  EXPECT_EQ(call_without_damage(protocol::kMacroSetDescription,
                                {1, protocol::kSegmentSize - protocol::kDescriptionSize, 0x41}),
            0);
}

TEST_F(SegmentDamage, ABadPointerLeavesTheFileWhereItWas) {
  rig::Client& c = client();
  r_.dir().write("data.txt", "abcdef");
  const uint16_t block = c.reserve(protocol::kHandleBlockSize);
  ASSERT_EQ(c.open(block, "data.txt"), 0);
  // Four bytes from 0xFFFE would end at 0x10002. The refusal must leave the file position alone,
  // because the good read below still has to begin at "a".
  EXPECT_EQ(c.raw(protocol::kFileRead, {block, 0xFFFE, kData, 4, 0x500}).ax, protocol::kBadPointer);
  EXPECT_EQ(c.raw(protocol::kFileWrite, {block, 0x400, 0x4000, 4}).ax, protocol::kBadPointer);
  std::string text;
  EXPECT_EQ(c.read(block, 3, text), 0);
  EXPECT_EQ(text, "abc");
}

}  // namespace
