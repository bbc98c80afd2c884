// KEYPLAY in-process against a small store that records every call.
#include "keyplay/keyplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "binding/posix/local_link.h"
#include "host/posix/fake_host.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "tests/support/arg_list.h"
#include "tests/support/case_name.h"
#include "tests/support/resident_link.h"

namespace {

using binding::Registers;
using support::ArgList;
constexpr size_t kDescriptionSize = protocol::kDescriptionSize;

// Thirty descriptions and the calls made, as the resident would see them.
struct FakeStore {
  std::array<std::string, protocol::kSlotCount> descriptions;
  std::vector<uint16_t> services;
  std::vector<uint16_t> ran;

  // Blank slots have the full size too, because dispatch copies kDescriptionSize bytes from
  // whichever slot is asked for.
  FakeStore() { descriptions.fill(std::string(kDescriptionSize, ' ')); }

  // The text must be no longer than kDescriptionSize: the pad length is an unsigned difference and
  // would wrap to a huge count.
  void set(int slot, const std::string& text) {
    descriptions[slot] = text + std::string(kDescriptionSize - text.size(), ' ');
  }

  // Plays the resident's side of a call: the service number comes in bx, and the arguments are
  // words on the caller's stack, argument i at sp + kFirstArgumentOffset + 2 * i. Pointer
  // arguments are offsets into the same segment.
  void dispatch(Registers& r, uint8_t* segment) {
    binding::Segment s(segment);
    auto arg = [&](int i) {
      return s.word(static_cast<uint16_t>(r.sp + protocol::kFirstArgumentOffset + 2 * i));
    };
    // Recorded before the service is looked at, so ClientEnter and ClientLeave, which have no
    // branch below, are logged as well and simply return 0 in ax.
    services.push_back(r.bx);
    r.ax = 0;
    if (r.bx == protocol::kMacroGetDescription) {
      std::memcpy(s.at(arg(1)), descriptions[arg(0)].data(), kDescriptionSize);
      // Every slot reports the same key, 59 * 256 or F1, so a match can only come from the
      // description.
      s.set_word(arg(2), 0x3B00);
    } else if (r.bx == protocol::kMacroRun) {
      ran.push_back(arg(0));
    }
  }
};

struct KeyplayFixture : ::testing::Test {
  FakeStore store;
  // The lambda reaches the store through this. The store is declared first, so it is built before
  // the link and destroyed after it.
  binding::LocalLink link{[this](Registers& r, uint8_t* s) { store.dispatch(r, s); }};
  host::FakeHost host;

  void SetUp() override { support::place_resident_signature(link); }

  // Each call makes a new Binding over the same link. The temporary ArgList lives until the full
  // expression ends, so the arguments stay valid for the whole run.
  int play(const std::vector<std::string>& args) {
    binding::Binding b(link);
    return keyplay::run(b, host, ArgList(args).args());
  }
  // With a resident that is gone after answering that many calls.
  int play_losing_after(int answered, const std::string& wanted) {
    link.hang_up_after(answered);
    return play({wanted});
  }
  // The services called, without MacroGetDescription.
  std::vector<uint16_t> framing() const {
    // Leaves the calls that frame a run in their order, so a test can compare them without
    // counting how many slots were read first.
    std::vector<uint16_t> out;
    for (uint16_t s : store.services)
      if (s != protocol::kMacroGetDescription) out.push_back(s);
    return out;
  }
};

TEST_F(KeyplayFixture, RunsMatchingSlotIgnoringCaseOfAsciiLetters) {
  store.set(4, "Open Mail");
  EXPECT_EQ(play({"oPEN mAIL"}), 0);
  EXPECT_EQ(store.ran, std::vector<uint16_t>{4});
  EXPECT_EQ(host.output(), "");
  EXPECT_EQ(framing(), (std::vector<uint16_t>{protocol::kClientEnter, protocol::kMacroRun,
                                              protocol::kClientLeave}));
}

TEST_F(KeyplayFixture, FirstOfEqualDescriptionsWinsAndLaterSlotsAreNotRead) {
  store.set(3, "Twin");
  store.set(9, "twin");
  EXPECT_EQ(play({"TWIN"}), 0);
  EXPECT_EQ(store.ran, std::vector<uint16_t>{3});
  // Slots 0 to 3 are read, which makes four calls; the search stops at the match and never reaches
  // slot 9.
  EXPECT_EQ(
      std::count(store.services.begin(), store.services.end(), protocol::kMacroGetDescription), 4);
}

TEST_F(KeyplayFixture, NotFoundPrintsArgumentUnchangedAndStillLeaves) {
  store.set(0, "Report");
  // Only the stored side is trimmed, so the blank in front of "report" prevents the match. The
  // message then shows two blanks, its own and the argument's.
  EXPECT_EQ(play({" report"}), 3);
  EXPECT_EQ(host.output(), "Couldn't find  report.\n");
  EXPECT_TRUE(store.ran.empty());
  EXPECT_EQ(
      std::count(store.services.begin(), store.services.end(), protocol::kMacroGetDescription),
      protocol::kSlotCount);
  EXPECT_EQ(framing(), (std::vector<uint16_t>{protocol::kClientEnter, protocol::kClientLeave}));
}

struct MatchCase {
  const char* stored;  // as the slot holds it, blank-padded to the description size
  const char* wanted;
  bool matches;
  const char* what;
};

class MatchRules : public KeyplayFixture, public ::testing::WithParamInterface<MatchCase> {};

// Slot 7 is the only one filled. The other slots stay blank and match none of the wanted texts, so
// the exit status depends on this one comparison.
TEST_P(MatchRules, AgreeWithTheDescriptionRules) {
  const MatchCase& c = GetParam();
  store.set(7, c.stored);
  EXPECT_EQ(play({c.wanted}), c.matches ? 0 : 3) << c.stored << " / " << c.wanted;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchRules,
    ::testing::Values(
        MatchCase{"  Padded  ", "padded", true, "outer blanks and case are ignored"},
        MatchCase{"Two  Blanks", "Two Blanks", false, "inner blanks count"},
        MatchCase{"Trail", "Trail ", false, "a blank wanted at the end counts"},
        MatchCase{"\x82t\x82", "\x82T\x82", true, "letters fold beside other characters"},
        MatchCase{"\x82", "\x90", false, "only A to Z fold"},
        MatchCase{"[x]", "{X}", false, "brackets do not fold"},
        MatchCase{"", "", false, "a blank slot keeps its blanks"},
        MatchCase{"0123456789012345678901234567890123456789",
                  "0123456789012345678901234567890123456789", true, "a full description"},
        MatchCase{"0123456789012345678901234567890123456789",
                  "0123456789012345678901234567890123456789x", false, "one character more"}),
    e2e::kByWhat);

// Holds because TrimBlanks leaves all-blank text as it is: a blank slot compares as a row of
// blanks, not as an empty string.
TEST_F(KeyplayFixture, EmptyArgumentMatchesNoBlankSlot) {
  EXPECT_EQ(play({""}), 3);
  EXPECT_EQ(host.output(), "Couldn't find .\n");
}

TEST_F(KeyplayFixture, WrongArgumentCountIsUsageWithoutAnyCall) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    // A new host for each round, so the output compared is that of one run only.
    host::FakeHost out;
    binding::Binding b(link);
    EXPECT_EQ(keyplay::run(b, out, ArgList(args).args()), keyplay::kExitUsage);
    EXPECT_EQ(out.output(), "Usage: KEYPLAY \"description\".\n");
  }
  EXPECT_TRUE(store.services.empty());
  // The count is checked before the program even looks into memory for a resident, not just before
  // the first service.
  EXPECT_EQ(link.memory_requests(), 0);
}

TEST_F(KeyplayFixture, MissingResidentIsReportedBeforeAnyService) {
  // Wipes the signature that SetUp placed, so the link still works but the program finds no
  // resident behind it.
  std::fill(link.memory().begin(), link.memory().end(), 0);
  EXPECT_EQ(play({"x"}), 1);
  EXPECT_EQ(host.output(), "Halyard must be loaded.\n");
  EXPECT_TRUE(store.services.empty());
}

// The answered counts pick the call that is lost. With 0 it is ClientEnter; "Sixth" with 3 loses
// the read of slot 2, after the enter and slots 0 and 1; "Other" with 10 loses the read of slot 9.
// "First" with 2 loses MacroRun, and with 3 only the ClientLeave after it, which still ends in
// kExitNotLoaded although the macro ran.
TEST_F(KeyplayFixture, AResidentGoneDuringTheRunIsReportedAndEndsWithOne) {
  store.set(0, "First");
  store.set(5, "Sixth");
  const struct {
    const char* wanted;
    int answered;  // ClientEnter, one MacroGetDescription per slot read, MacroRun
  } cases[] = {{"Sixth", 0}, {"Sixth", 3}, {"Other", 10}, {"First", 2}, {"First", 3}};
  for (const auto& c : cases) {
    host::FakeHost out;
    link.hang_up_after(c.answered);
    binding::Binding b(link);
    EXPECT_EQ(keyplay::run(b, out, ArgList({c.wanted}).args()), keyplay::kExitNotLoaded)
        << c.wanted << " " << c.answered;
    EXPECT_EQ(out.output(), "Halyard must be loaded.\n") << c.wanted << " " << c.answered;
  }
  EXPECT_EQ(store.ran, std::vector<uint16_t>{0});  // only where MacroRun was answered
}

TEST_F(KeyplayFixture, AResidentGoneAfterAFailedSearchKeepsTheNotFoundOutcome) {
  // One ClientEnter and a read of every slot are answered, so only ClientLeave is lost. By then
  // the search has its result, and that result decides the status and the message.
  EXPECT_EQ(play_losing_after(1 + protocol::kSlotCount, "Nowhere"), keyplay::kExitNotFound);
  EXPECT_EQ(host.output(), "Couldn't find Nowhere.\n");
}

TEST(TrimBlanks, TrimsBothEndsAndLeavesAllBlankTextAlone) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"  ab c  ", "ab c"}, Case{"   ", "   "}, Case{"", ""}, Case{"x", "x"},
                        Case{" x", "x"}, Case{"x ", "x"}}) {
    char buffer[16];
    std::strcpy(buffer, c.in);
    // Trims in place, so the text is copied into a writable buffer first. The longest input takes
    // eight characters and its NUL, well within the sixteen bytes.
    keyplay::TrimBlanks(buffer, " ");
    EXPECT_STREQ(buffer, c.out) << '"' << c.in << '"';
  }
}

}  // namespace
