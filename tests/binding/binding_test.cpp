// The signature scan, the service gate's frame and the block routines,
// against an in-process memory image and a recording dispatcher.
#include "binding/binding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "binding/block.h"
#include "binding/core_services.h"
#include "binding/macro_services.h"
#include "binding/posix/local_link.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/binding/macro_routine_cases.h"
#include "tests/binding/routine_cases.h"

namespace {

using binding::Binding;
using binding::LocalLink;
using binding::Registers;

// Paragraphs the scan read, in order, found by watching a memory that
// records every request through a counting link.
// Each case runs twice: memory read a request at a time, and read in place.
struct ScanFixture : ::testing::TestWithParam<bool> {
  ScanFixture() { link.image_in_place(GetParam()); }
  LocalLink link;
  Binding b{link};
};
INSTANTIATE_TEST_SUITE_P(Reads, ScanFixture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InPlace" : "ByRequest"; });

TEST_P(ScanFixture, FindsSignatureAndTakesEntryBehindIt) {
  link.place_signature(0x0800, 0x1234, 0x0ABC);
  EXPECT_EQ(b.ResidentFind(), 1);
  EXPECT_EQ(b.service_entry().offset, 0x1234);
  EXPECT_EQ(b.service_entry().segment, 0x0ABC);
  EXPECT_EQ(b.discovery_state(), 1);
}

TEST_P(ScanFixture, SecondCallAnswersWithoutSearching) {
  link.place_signature(0x0800, 0x1234, 0x0ABC);
  ASSERT_EQ(b.ResidentFind(), 1);
  int requests = link.memory_requests();
  std::fill(link.memory().begin(), link.memory().end(), 0);
  EXPECT_EQ(b.ResidentFind(), 1);
  EXPECT_EQ(link.memory_requests(), requests);
}

TEST_P(ScanFixture, FailedSearchIsNotRepeated) {
  ASSERT_EQ(b.ResidentFind(), 0);
  link.place_signature(0x0800, 0x1234, 0x0ABC);
  EXPECT_EQ(b.ResidentFind(), 0);
}

TEST_P(ScanFixture, PWithoutTailIsPassedOverAndParagraphBelowMatches) {
  link.place_signature(0x0800, 0x1111, 0x0AAA);
  link.place_signature(0x0801, 0x2222, 0x0BBB);
  link.memory()[0x0801 * protocol::kParagraph + sizeof protocol::kSignatureTail] ^= 0x01;
  EXPECT_EQ(b.ResidentFind(), 1);
  EXPECT_EQ(b.service_entry().offset, 0x1111);
}

TEST_P(ScanFixture, FirstParagraphExaminedIsTheCodeSegment) {
  b.registers().cs = 0x1000;
  link.place_signature(0x1000, 0x0001, 0x0100);
  link.place_signature(0x0FFF, 0x0002, 0x0200);
  EXPECT_EQ(b.ResidentFind(), 1);
  EXPECT_EQ(b.service_entry().offset, 0x0001);
}

TEST_P(ScanFixture, NothingAboveTheCodeSegmentIsExamined) {
  b.registers().cs = 0x1000;
  link.place_signature(0x1001, 0x0001, 0x0100);
  EXPECT_EQ(b.ResidentFind(), 0);
}

TEST_P(ScanFixture, ParagraphOneIsLastAndZeroNever) {
  LocalLink other;
  other.image_in_place(GetParam());
  Binding c{other};
  other.place_signature(1, 0x0005, 0x0006);
  EXPECT_EQ(c.ResidentFind(), 1);

  link.place_signature(0, 0x0005, 0x0006);
  EXPECT_EQ(b.ResidentFind(), 0);
}

TEST_P(ScanFixture, PresetEntrySegmentSurvivesAMatch) {
  b.service_entry() = {0x7777, 0x0999};
  link.place_signature(0x0800, 0x1234, 0x0ABC);
  EXPECT_EQ(b.ResidentFind(), 1);
  EXPECT_EQ(b.service_entry().offset, 0x7777);
  EXPECT_EQ(b.service_entry().segment, 0x0999);
}

TEST_P(ScanFixture, FailedSearchZeroesOffsetAndKeepsSegment) {
  b.service_entry() = {0x7777, 0x0999};
  EXPECT_EQ(b.ResidentFind(), 0);
  EXPECT_EQ(b.service_entry().offset, 0);
  EXPECT_EQ(b.service_entry().segment, 0x0999);
}

TEST_P(ScanFixture, DirectionFlagIsClearAfterTheSearch) {
  b.registers().flags |= binding::kFlagDirection;
  b.ResidentFind();
  EXPECT_EQ(b.registers().flags & binding::kFlagDirection, 0);
}

// What the dispatcher saw on entry.
struct Entry {
  Registers regs;
  std::vector<uint16_t> stack;  // the words from SP up
};

// The dispatcher plays the resident: it records registers and stack as they arrive, then answers
// in AX and BX. It also spoils SI, DI and the direction flag on purpose, so that a test can tell
// whether the gate puts them right. SetUp runs the search first, since the calls need the service
// entry.
struct GateFixture : ::testing::Test {
  LocalLink link;
  Binding b{link};
  std::vector<Entry> entries;
  uint16_t answer_ax = 0x1111;
  uint16_t answer_bx = 0x2222;

  void SetUp() override {
    link.place_signature(0x0900, 0x0104, 0x0A30);
    link.set_dispatcher([this](Registers& r, uint8_t* segment) {
      // The registers are copied here, before the answer below overwrites AX, BX, SI, DI and the
      // flags.
      Entry e{r, {}};
      binding::Segment s(segment);
      // Ten words cover the four frame words and six more for arguments. The cast keeps the
      // address within 16 bits, as an offset in a segment must be.
      for (int i = 0; i < 10; ++i) e.stack.push_back(s.word(static_cast<uint16_t>(r.sp + 2 * i)));
      entries.push_back(e);
      r.ax = answer_ax;
      r.bx = answer_bx;
      r.si = 0xDEAD;
      r.di = 0xBEEF;
      r.flags |= binding::kFlagDirection;
    });
    ASSERT_EQ(b.ResidentFind(), 1);
  }
};

TEST_F(GateFixture, FrameHoldsReturnAddressFlagsContinuationThenArguments) {
  b.registers().flags = 0x0246;
  binding::FileOpen(b, 0x0100, 0x0200, 8, 1, 0);
  ASSERT_EQ(entries.size(), 1u);
  const Entry& e = entries[0];
  EXPECT_EQ(e.regs.bx, protocol::kFileOpen);
  EXPECT_EQ(e.regs.es, e.regs.ds);
  EXPECT_EQ(e.regs.ss, e.regs.ds);
  EXPECT_EQ(e.regs.cs, 0x0A30);
  EXPECT_EQ(e.regs.ip, 0x0104);
  EXPECT_EQ(e.stack[0], Binding::kGateContinuation);   // return offset
  EXPECT_EQ(e.stack[1], binding::kClientCodeSegment);  // return segment
  EXPECT_EQ(e.stack[2], 0x0246);                       // the caller's flags
  EXPECT_EQ(e.stack[3], e.stack[0]);                   // continuation word
  // Words 0 to 3 are the frame, so the five arguments are words 4 to 8; the end iterator at 9 is
  // exclusive.
  std::vector<uint16_t> args(e.stack.begin() + 4, e.stack.begin() + 9);
  EXPECT_EQ(args, (std::vector<uint16_t>{0x0100, 0x0200, 8, 1, 0}));
}

TEST_F(GateFixture, FirstArgumentLiesEightBytesAboveStackPointer) {
  binding::KeyCodeFor(b, 0xFFC5);
  binding::Segment s(link.segment());
  // The frame is gone, but its words are still below the caller's stack.
  EXPECT_EQ(entries[0].stack[4], 0xFFC5);
  // The offset counts bytes where the recorded stack counts words: four frame words of two bytes
  // make 8, which is word 4. This reads the live segment after the return, so it must come before
  // another call can reuse that stack.
  EXPECT_EQ(s.word(static_cast<uint16_t>(entries[0].regs.sp + binding::kFirstArgumentOffset)),
            0xFFC5);
}

TEST_F(GateFixture, ResultInAxBxBackAsDxRegistersRestored) {
  b.registers().si = 0x0101;
  b.registers().di = 0x0202;
  b.registers().bp = 0x0303;
  b.registers().cx = 0x0404;
  uint16_t sp = b.registers().sp;
  EXPECT_EQ(binding::ClientEnter(b), 0x1111);
  EXPECT_EQ(b.dx(), 0x2222);
  EXPECT_EQ(b.registers().si, 0x0101);
  EXPECT_EQ(b.registers().di, 0x0202);
  EXPECT_EQ(b.registers().bp, 0x0303);
  // BP and CX also reach the resident with the caller's values; the gate does not use them up on
  // the way in.
  EXPECT_EQ(entries[0].regs.bp, 0x0303);
  EXPECT_EQ(entries[0].regs.cx, 0x0404);
  EXPECT_EQ(b.registers().sp, sp);
  EXPECT_EQ(b.registers().flags & binding::kFlagDirection, 0);
  EXPECT_EQ(b.save_area().return_offset, Binding::kCallReturn);
}

TEST_F(GateFixture, EveryRoutinePassesItsOwnNumber) {
  struct Case {
    uint16_t (*call)(Binding&);
    uint16_t number;
  };
  const Case cases[] = {
      {[](Binding& c) { return binding::FileClose(c, 1); }, protocol::kFileClose},
      {[](Binding& c) { return binding::FileTell(c, 1, 2); }, protocol::kFileTell},
      {[](Binding& c) { return binding::FileSeek(c, 1, 2, 0x00030004); }, protocol::kFileSeek},
      {[](Binding& c) { return binding::FileDelete(c, 1, 2, 0); }, protocol::kFileDelete},
      {[](Binding& c) { return binding::ErrorText(c, 2, 3, 127, 4); }, protocol::kErrorText},
      {[](Binding& c) { return binding::ClientLeave(c); }, protocol::kClientLeave},
      {[](Binding& c) { return binding::MacroGetDescription(c, 1, 2, binding::far(c, 3)); },
       protocol::kMacroGetDescription},
      {[](Binding& c) { return binding::MacroSetDescription(c, 1, 2, 3); },
       protocol::kMacroSetDescription},
      {[](Binding& c) { return binding::MacroSetBody(c, 1, 2, 3); }, protocol::kMacroSetBody},
      {[](Binding& c) { return binding::MacroRun(c, 1); }, protocol::kMacroRun},
      {[](Binding& c) { return binding::KeyCharForScan(c, 30); }, protocol::kKeyCharForScan},
      {[](Binding& c) { return binding::MacroLoadNotice(c); }, protocol::kMacroLoadNotice},
      {[](Binding& c) { return binding::Service0(c); }, 0},
      {[](Binding& c) { return binding::Service120(c, {7}); }, 120},
      {[](Binding& c) { return binding::Service116(c); }, 116},
  };
  for (const Case& c : cases) c.call(b);
  // The count is asserted first because the loop pairs entries with cases by index. A call that
  // did not arrive would shift the pairs or run past the end.
  ASSERT_EQ(entries.size(), std::size(cases));
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].regs.bx, cases[i].number);
}

// 0x00030004 is split into two words, 0x0004 and then 0x0003, so in memory it reads as a
// little-endian 32-bit value.
TEST_F(GateFixture, ThirtyTwoBitOffsetGoesLowWordFirst) {
  binding::FileSeek(b, 0x0042, 2, 0x00030004);
  const Entry& e = entries[0];
  EXPECT_EQ(e.stack[4], 0x0042);
  EXPECT_EQ(e.stack[5], 2);
  EXPECT_EQ(e.stack[6], 0x0004);
  EXPECT_EQ(e.stack[7], 0x0003);
}

// The far pointer takes two argument words, so the 72 after it lands in word 7, not word 6.
TEST_F(GateFixture, FarPointerIsOffsetThenDataSegment) {
  binding::FileWrite(b, 0x0042, binding::far(b, 0x0500), 72);
  const Entry& e = entries[0];
  EXPECT_EQ(e.stack[5], 0x0500);
  EXPECT_EQ(e.stack[6], e.regs.ds);
  EXPECT_EQ(e.stack[7], 72);
}

TEST(ServiceRoutines, EveryMacroRoutinePassesItsNumberAndWords) {
  const std::vector<routine_test::RoutineCase> cases = routine_test::macro_cases();
  EXPECT_EQ(cases.size(), 14u);
  routine_test::Recorder().check(cases);
}

TEST(ServiceRoutines, EveryCoreRoutinePassesItsNumberAndWords) {
  const std::vector<routine_test::RoutineCase> cases = routine_test::core_cases();
  EXPECT_EQ(cases.size(), 82u);
  routine_test::Recorder().check(cases);
}

TEST(ServiceRoutines, NoNumberHasTwoRoutinesAndNoneLiesBeyondTheLimit) {
  std::set<unsigned> numbers;
  for (const auto& c : routine_test::core_cases()) numbers.insert(c.number);
  for (const auto& c : routine_test::macro_cases()) numbers.insert(c.number);
  EXPECT_EQ(numbers.size(), 96u);
  EXPECT_LT(*numbers.rbegin(), protocol::kServiceLimit);
}

// Each set holds the numbers it is meant to carry, no more.
TEST(ServiceRoutines, EachSetHoldsItsOwnNumbers) {
  const auto numbers_of = [](const std::vector<routine_test::RoutineCase>& cases) {
    std::set<unsigned> numbers;
    for (const auto& c : cases) numbers.insert(c.number);
    return numbers;
  };
  const auto expanded = [](const auto& ranges) {
    std::set<unsigned> numbers;
    for (const routine_test::NumberRange& r : ranges)
      for (unsigned n = r.from; n <= r.to; ++n) numbers.insert(n);
    return numbers;
  };
  EXPECT_EQ(numbers_of(routine_test::core_cases()), expanded(routine_test::kCoreNumbers));
  EXPECT_EQ(numbers_of(routine_test::macro_cases()), expanded(routine_test::kMacroNumbers));
}

// The protocol's list spells each named service's words as the service
// takes them.
TEST(ServiceRoutines, TheProtocolListGivesEachNamedServiceItsArgumentWords) {
  std::vector<routine_test::RoutineCase> named;
  for (const auto& cases : {routine_test::core_cases(), routine_test::macro_cases()})
    for (const auto& c : cases)
      if (protocol::named_service(c.number) != nullptr) named.push_back(c);
  EXPECT_EQ(named.size(), std::size(protocol::kNamedServices));
  for (const auto& c : named) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(protocol::named_service(c.number)->name, c.name);
    EXPECT_STREQ(protocol::named_service(c.number)->kinds, c.kinds);
  }
}

// A resident that answers a number of calls and is then gone.
struct LostFixture : ::testing::Test {
  LocalLink link;
  Binding b{link};
  int answered = 0;

  // Live answers carry AX 0, to differ from the lost answer, and a nonzero BX, so that a DX of 0
  // after a loss cannot be mistaken for this dispatcher's value.
  void SetUp() override {
    link.place_signature(0x0900, 0x0104, 0x0A30);
    link.set_dispatcher([this](Registers& r, uint8_t*) {
      ++answered;
      r.ax = 0;
      r.bx = 0x2222;
    });
    ASSERT_EQ(b.ResidentFind(), 1);
  }
};

TEST_F(LostFixture, UnansweredCallAnswersLostAndLeavesTheCallerAsItWas) {
  link.hang_up_after(0);
  b.registers().si = 0x0101;
  b.registers().di = 0x0202;
  const uint16_t sp = b.registers().sp;
  EXPECT_EQ(binding::FileClose(b, 0x0100), Binding::kLostAnswer);
  EXPECT_TRUE(b.resident_lost());
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(b.dx(), 0);
  EXPECT_EQ(b.registers().si, 0x0101);
  EXPECT_EQ(b.registers().di, 0x0202);
  EXPECT_EQ(b.registers().sp, sp);
}

// Two calls are answered with 0 and the third finds the resident gone. From then on the binding
// itself gives the lost answer.
TEST_F(LostFixture, EveryLaterCallAnswersLostWithoutReachingTheLink) {
  link.hang_up_after(2);
  EXPECT_EQ(binding::ClientEnter(b), 0);
  EXPECT_EQ(binding::KeyCodeFor(b, 65), 0);
  EXPECT_FALSE(b.resident_lost());
  EXPECT_EQ(binding::MacroRun(b, 3), Binding::kLostAnswer);
  ASSERT_TRUE(b.resident_lost());
  // Taken after the call that found the loss, so that only the later three are measured.
  const int far_calls = link.far_calls();
  EXPECT_EQ(binding::FileSeek(b, 1, 0, 0), Binding::kLostAnswer);
  EXPECT_EQ(binding::ClientLeave(b), Binding::kLostAnswer);
  EXPECT_EQ(binding::Service7(b, {1, 2}), Binding::kLostAnswer);
  EXPECT_EQ(link.far_calls(), far_calls);
  EXPECT_EQ(answered, 2);
  EXPECT_TRUE(b.resident_lost());
}

// A loss is known by resident_lost(), not by the value in AX. The second call must still go
// through, and the count of two far calls proves that it did.
TEST_F(LostFixture, ALiveAnswerOfAllOnesIsNotALoss) {
  link.set_dispatcher([](Registers& r, uint8_t*) { r.ax = protocol::kNoRoom; });
  EXPECT_EQ(binding::MacroSetBody(b, 0, 0x0100, 4), protocol::kNoRoom);
  EXPECT_FALSE(b.resident_lost());
  EXPECT_EQ(binding::MacroSetBody(b, 0, 0x0100, 4), protocol::kNoRoom);
  EXPECT_EQ(link.far_calls(), 2);
}

struct BlockFixture : ::testing::Test {
  LocalLink link;
  binding::Segment s{link.segment()};
  void put(uint16_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) s.set_byte(static_cast<uint16_t>(at + i), bytes[i]);
  }
  // Unlike put, which wraps each offset to 16 bits, this reads through a plain pointer. The range
  // must end within the segment, which is why the wrap test reads 0xFFFF and 0x0000 separately.
  std::vector<uint8_t> get(uint16_t at, size_t n) {
    return std::vector<uint8_t>(s.at(at), s.at(at) + n);
  }
};

// Source 0x100 to 0x109 and target 0x104 to 0x10D overlap. Copying from the first byte up would
// overwrite 5 at 0x104 before it was read; starting with the last byte avoids this.
TEST_F(BlockFixture, CopyBackMovesOverlappingBytesUpIntact) {
  const std::vector<uint8_t> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  put(0x100, ten);
  binding::BlockCopyBack(s, 0x100, 0x104, 10);
  EXPECT_EQ(get(0x104, 10), ten);
  EXPECT_EQ(get(0x100, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(BlockFixture, CopyBackDownwardOverlapIsLastByteFirstToo) {
  put(0x100, {1, 2, 3, 4, 5, 6});
  // Traced: 0x103 gets 6, 0x102 gets 5, then 0x101 takes the new 6 from 0x103 and 0x100 the new 5
  // from 0x102.
  binding::BlockCopyBack(s, 0x102, 0x100, 4);  // last byte first: smears downward
  EXPECT_EQ(get(0x100, 6), (std::vector<uint8_t>{5, 6, 5, 6, 5, 6}));
}

TEST_F(BlockFixture, CopiesWrapAtTheSegmentEnd) {
  put(0xFFFE, {7, 8});
  put(0x0000, {9});
  // The three source bytes lie at 0xFFFE, 0xFFFF and 0x0000: the offset wraps and does not run on
  // past the segment.
  binding::BlockCopy(s, 0xFFFE, 0x0400, 3);
  EXPECT_EQ(get(0x0400, 3), (std::vector<uint8_t>{7, 8, 9}));
  binding::BlockCopyBack(s, 0x0400, 0xFFFF, 3);
  EXPECT_EQ(s.byte(0xFFFF), 7);
  EXPECT_EQ(get(0x0000, 2), (std::vector<uint8_t>{8, 9}));
  binding::BlockFill(s, 0x33, 0xFFFF, 2);
  EXPECT_EQ(s.byte(0xFFFF), 0x33);
  EXPECT_EQ(s.byte(0x0000), 0x33);
}

TEST_F(BlockFixture, CopyForwardIsFirstByteFirst) {
  put(0x100, {1, 2, 3, 4, 5, 6});
  // Traced: 0x102 gets 1 and 0x103 gets 2, then 0x104 and 0x105 read those new bytes instead of
  // the old 3 and 4.
  binding::BlockCopy(s, 0x100, 0x102, 4);  // overlap from above: smears, as it must
  EXPECT_EQ(get(0x100, 6), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2}));
}

// The result is an index from the start of the range, not an offset in the segment. Zeros lie at
// 1, 3 and 4, so 1 is given; an empty range gives -1 even though its first byte would match.
TEST_F(BlockFixture, FindGivesFirstOfSeveralEqualBytesAndMinusOneForNone) {
  put(0x200, {9, 0, 7, 0, 0});
  EXPECT_EQ(binding::BlockFind(s, 0x0100, 0x200, 5), 1);  // low byte of value counts
  EXPECT_EQ(binding::BlockFind(s, 7, 0x200, 5), 2);
  EXPECT_EQ(binding::BlockFind(s, 0, 0x200, 0), -1);
  EXPECT_EQ(binding::BlockFind(s, 5, 0x200, 5), -1);
}

TEST_F(BlockFixture, FillsStoreLowByteOrWholeWords) {
  binding::BlockFill(s, 0x1220, 0x300, 3);
  EXPECT_EQ(get(0x300, 4), (std::vector<uint8_t>{0x20, 0x20, 0x20, 0}));
  // The count here is in words: 2 stores four bytes, low byte first. The fifth byte read back must
  // still be 0, which shows that the fill stops in time.
  binding::BlockFillWords(s, 0xA1B2, 0x310, 2);
  EXPECT_EQ(get(0x310, 5), (std::vector<uint8_t>{0xB2, 0xA1, 0xB2, 0xA1, 0}));
  binding::BlockFill(s, 0xFF, 0x320, 0);
  EXPECT_EQ(s.byte(0x320), 0);
}

TEST(Reserve, GivesZeroedDistinctAreasBelowTheStack) {
  LocalLink link;
  // The segment is filled with a nonzero pattern before the binding exists, so zeros found in the
  // reserved area must have been written since.
  std::memset(link.segment(), 0xAA, binding::kSegmentSize);
  Binding b(link);
  uint16_t first = b.reserve(protocol::kHandleBlockSize);
  uint16_t second = b.reserve(57);
  EXPECT_NE(first, 0);
  EXPECT_GE(second, first + protocol::kHandleBlockSize);
  for (int i = 0; i < protocol::kHandleBlockSize; ++i)
    EXPECT_EQ(b.segment().byte(static_cast<uint16_t>(first + i)), 0);
  EXPECT_LT(second + 57, Binding::kStackLimit);
  // Reserving 0 bytes takes no room and gives the offset where the next area would start, so the
  // distance from there to the stack limit is the free room.
  EXPECT_EQ(b.free_room(), Binding::kStackLimit - b.reserve(0));
  uint16_t rest = b.free_room();
  b.reserve(rest);
  EXPECT_EQ(b.free_room(), 0);
}

// A request beyond the room left is answered 0, "no data", and the room
// stays for a smaller one.
TEST(Reserve, MoreThanIsLeftGivesNoDataAndTakesNothing) {
  LocalLink link;
  Binding b(link);
  const uint16_t room = b.free_room();
  EXPECT_EQ(b.reserve(static_cast<uint16_t>(room + 1)), 0);
  EXPECT_EQ(b.free_room(), room);
  EXPECT_NE(b.reserve(room), 0);
  EXPECT_EQ(b.reserve(1), 0);
}

}  // namespace
