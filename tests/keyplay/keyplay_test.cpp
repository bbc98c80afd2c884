// KEYPLAY in-process against a small store that records every call.
#include "keyplay/keyplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "binding/local_link.h"
#include "host/posix/fake_os.h"

namespace {

using binding::Registers;

// Thirty descriptions and the calls made, as the resident would see them.
struct FakeStore {
  std::array<std::string, 30> descriptions;
  std::vector<uint16_t> services;
  std::vector<uint16_t> ran;

  FakeStore() { descriptions.fill(std::string(40, ' ')); }

  void set(int slot, const std::string& text) {
    descriptions[slot] = text + std::string(40 - text.size(), ' ');
  }

  void dispatch(Registers& r, uint8_t* segment) {
    binding::Segment s(segment);
    auto arg = [&](int i) { return s.word(static_cast<uint16_t>(r.sp + 8 + 2 * i)); };
    services.push_back(r.bx);
    r.ax = 0;
    if (r.bx == 72) {
      std::memcpy(s.at(arg(1)), descriptions[arg(0)].data(), 40);
      s.set_word(arg(2), 0x3B00);
    } else if (r.bx == 78) {
      ran.push_back(arg(0));
    }
  }
};

struct KeyplayFixture : ::testing::Test {
  FakeStore store;
  binding::LocalLink link{[this](Registers& r, uint8_t* s) { store.dispatch(r, s); }};
  host::posix::FakeOs host;

  void SetUp() override { link.place_signature(0x0A3F, 0x0104, 0x0A30); }

  int play(const std::vector<std::string>& args) {
    binding::Binding b(link);
    return keyplay::run(b, host, args);
  }
  // The services called between ClientEnter and ClientLeave, without 72.
  std::vector<uint16_t> framing() const {
    std::vector<uint16_t> out;
    for (uint16_t s : store.services)
      if (s != 72) out.push_back(s);
    return out;
  }
};

TEST_F(KeyplayFixture, RunsMatchingSlotIgnoringCaseOfAsciiLetters) {
  store.set(4, "Open Mail");
  EXPECT_EQ(play({"oPEN mAIL"}), 0);
  EXPECT_EQ(store.ran, std::vector<uint16_t>{4});
  EXPECT_EQ(host.output(), "");
  EXPECT_EQ(framing(), (std::vector<uint16_t>{29, 78, 30}));
}

TEST_F(KeyplayFixture, FirstOfEqualDescriptionsWinsAndLaterSlotsAreNotRead) {
  store.set(3, "Twin");
  store.set(9, "twin");
  EXPECT_EQ(play({"TWIN"}), 0);
  EXPECT_EQ(store.ran, std::vector<uint16_t>{3});
  EXPECT_EQ(std::count(store.services.begin(), store.services.end(), 72), 4);
}

TEST_F(KeyplayFixture, NotFoundPrintsArgumentUnchangedAndStillLeaves) {
  store.set(0, "Report");
  EXPECT_EQ(play({" report"}), 3);
  EXPECT_EQ(host.output(), "Couldn't find  report.\n");
  EXPECT_TRUE(store.ran.empty());
  EXPECT_EQ(std::count(store.services.begin(), store.services.end(), 72), 30);
  EXPECT_EQ(framing(), (std::vector<uint16_t>{29, 30}));
}

struct MatchCase {
  const char* stored;  // as the slot holds it, blank-padded to 40
  const char* wanted;
  bool matches;
};

class MatchRules : public KeyplayFixture, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchRules, AgreeWithTheDescriptionRules) {
  const MatchCase& c = GetParam();
  store.set(7, c.stored);
  EXPECT_EQ(play({c.wanted}), c.matches ? 0 : 3) << c.stored << " / " << c.wanted;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MatchRules,
    ::testing::Values(
        MatchCase{"  Padded  ", "padded", true}, MatchCase{"Two  Blanks", "Two Blanks", false},
        MatchCase{"Trail", "Trail ", false}, MatchCase{"\x82t\x82", "\x82T\x82", true},
        MatchCase{"\x82", "\x90", false},                          // only A to Z fold
        MatchCase{"[x]", "{X}", false}, MatchCase{"", "", false},  // a blank slot keeps its blanks
        MatchCase{"0123456789012345678901234567890123456789",
                  "0123456789012345678901234567890123456789", true},
        MatchCase{"0123456789012345678901234567890123456789",
                  "0123456789012345678901234567890123456789x", false}));

TEST_F(KeyplayFixture, EmptyArgumentMatchesNoBlankSlot) {
  EXPECT_EQ(play({""}), 3);
  EXPECT_EQ(host.output(), "Couldn't find .\n");
}

TEST_F(KeyplayFixture, WrongArgumentCountIsUsageWithoutAnyCall) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    host::posix::FakeOs out;
    binding::Binding b(link);
    EXPECT_EQ(keyplay::run(b, out, args), 2);
    EXPECT_EQ(out.output(), "Usage: KEYPLAY \"description\".\n");
  }
  EXPECT_TRUE(store.services.empty());
  EXPECT_EQ(link.memory_requests(), 0);
}

TEST_F(KeyplayFixture, MissingResidentIsReportedBeforeAnyService) {
  std::fill(link.memory().begin(), link.memory().end(), 0);
  EXPECT_EQ(play({"x"}), 1);
  EXPECT_EQ(host.output(), "Halyard must be loaded.\n");
  EXPECT_TRUE(store.services.empty());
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
    keyplay::TrimBlanks(buffer, " ");
    EXPECT_STREQ(buffer, c.out) << '"' << c.in << '"';
  }
}

}  // namespace
