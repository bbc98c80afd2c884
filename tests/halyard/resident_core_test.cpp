// The core on its own, as the DOS resident runs it: no lock, no threads, no
// POSIX files; a call that must wait for the store's holder is answered
// kWait before it has any effect.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "halyard/core/core.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/halyard/no_files.h"

namespace {

using halyard::Outcome;

using NoFiles = halyard::testing::NoFiles;

// Keeps the numbers of the calls and the slots of the runs in the order they came. The argument
// words are dropped, since the tests here compare numbers only.
class Records final : public halyard::ServiceLog {
 public:
  void record_call(uint16_t number, std::span<const uint16_t>) override { calls.push_back(number); }
  void record_run(int slot, const halyard::MacroStore&) override { runs.push_back(slot); }
  std::vector<uint16_t> calls;
  std::vector<int> runs;
};

// Room for the roll-back copy that counts what it lends, and can refuse.
class CountingRoom final : public halyard::RollBackRoom {
 public:
  bool reserve(uint32_t bytes) override {
    asked.push_back(bytes);
    if (refuse) return false;
    ++lent;
    return true;
  }
  void give_back() override { --lent; }

  bool refuse = false;
  std::vector<uint32_t> asked;
  int lent = 0;
};

constexpr uint16_t kParagraph = 0x1234;
constexpr uint16_t kStack = 0x8000;

class Core : public ::testing::Test {
 protected:
  // A call with its argument words in a frame at kStack.
  Outcome call(halyard::Client& client, uint16_t number, std::vector<uint16_t> args,
               uint16_t& answer) {
    // Arguments are 16-bit words side by side: word 0 lies at kStack + kFirstArgumentOffset, word
    // 2 four bytes above it.
    for (size_t i = 0; i < args.size(); ++i)
      segment_.set_word(static_cast<uint16_t>(kStack + protocol::kFirstArgumentOffset + 2 * i),
                        args[i]);
    binding::Registers regs;
    regs.bx = number;
    regs.ds = regs.es = regs.ss = kParagraph;
    regs.sp = kStack;
    // A marker that should survive a call that has to wait; an answer of 0xAAAA means dispatch
    // left ax alone.
    regs.ax = 0xAAAA;
    const Outcome outcome = core_.dispatch(client, regs, segment_);
    answer = regs.ax;
    return outcome;
  }
  // For calls that must be answered at once: a wait fails the test, and the status comes back for
  // the caller to compare.
  uint16_t answered(halyard::Client& client, uint16_t number, std::vector<uint16_t> args) {
    uint16_t answer = 0;
    EXPECT_EQ(call(client, number, std::move(args), answer), Outcome::kAnswered) << number;
    return answer;
  }

  std::array<uint8_t, protocol::kSegmentSize> bytes_{};
  halyard::MappedSegment segment_{bytes_.data(), kParagraph};
  std::array<uint8_t, 64> arena_bytes_{}, saved_bytes_{};
  halyard::BufferArena arena_{arena_bytes_}, saved_arena_{saved_bytes_};
  halyard::MacroStore store_{arena_}, saved_{saved_arena_};
  NoFiles files_;
  Records records_;
  std::array<halyard::FailRule, 1> fails_{
      halyard::FailRule{protocol::kMacroSetBody, 1, protocol::kGeneralFailure}};
  CountingRoom room_;
  halyard::ResidentCore core_{halyard::CoreParts{store_, &saved_, files_, records_, fails_, true,
                                                 nullptr, nullptr, &room_}};
  halyard::Client a_ = core_.open_client(), b_ = core_.open_client();
};

TEST_F(Core, AStoreCallOfAnotherClientWaitsBeforeItHasAnyEffect) {
  EXPECT_EQ(answered(a_, protocol::kClientEnter, {}), protocol::kOk);
  for (uint16_t number :
       {protocol::kClientEnter, protocol::kMacroGetDescription, protocol::kMacroSetDescription,
        protocol::kMacroSetBody, protocol::kMacroRun}) {
    uint16_t answer = 0;
    // The same three words go with each number, as the call has to be put off before they matter.
    EXPECT_EQ(call(b_, number, {0, 0x100, 4}, answer), Outcome::kWait) << number;
    EXPECT_EQ(answer, 0xAAAA) << number;
  }
  // Neither traced nor counted by the failure rule, nothing run.
  EXPECT_EQ(records_.calls, std::vector<uint16_t>{protocol::kClientEnter});
  // kMacroSetBody was among the waiting calls, yet the rule has not counted it.
  EXPECT_EQ(fails_[0].calls, 0u);
  EXPECT_TRUE(records_.runs.empty());

  EXPECT_EQ(answered(a_, protocol::kClientLeave, {}), protocol::kOk);
  // b_ now makes its first counted kMacroSetBody and meets the rule; the second passes. Had the
  // waiting attempt been counted, this one would have been answered kOk.
  EXPECT_EQ(answered(b_, protocol::kMacroSetBody, {0, 0x100, 4}), protocol::kGeneralFailure);
  EXPECT_EQ(answered(b_, protocol::kMacroSetBody, {0, 0x100, 4}), protocol::kOk);
}

TEST_F(Core, ServicesWithoutTheStoreAreAnsweredWhileAnotherHoldsIt) {
  EXPECT_EQ(answered(a_, protocol::kClientEnter, {}), protocol::kOk);
  EXPECT_EQ(answered(b_, protocol::kKeyCodeFor, {65}), 65);
  EXPECT_EQ(answered(b_, protocol::kMacroLoadNotice, {}), protocol::kOk);
  // b_ holds nothing, so its leave is answered kOk but must not end the hold of a_, which the last
  // line checks.
  EXPECT_EQ(answered(b_, protocol::kClientLeave, {}), protocol::kOk);
  EXPECT_EQ(answered(b_, protocol::kFileOpen, {0x100, 0x1000, 3, 1, 0}), protocol::kFileNotFound);
  EXPECT_EQ(files_.opens, 1);
  EXPECT_TRUE(core_.store_held());
}

TEST_F(Core, ReleaseFreesTheStoreAndTheFilesOnce) {
  EXPECT_EQ(answered(a_, protocol::kClientEnter, {}), protocol::kOk);
  core_.release(a_);
  core_.release(a_);
  EXPECT_FALSE(core_.store_held());
  EXPECT_EQ(files_.released, std::vector<uint32_t>{a_.number});
  // kKeyCodeFor needs no store, as the test above shows, so this answer comes from the client
  // having been released.
  EXPECT_EQ(answered(a_, protocol::kKeyCodeFor, {65}), protocol::kNoSuchService);
  EXPECT_EQ(answered(b_, protocol::kClientEnter, {}), protocol::kOk);
}

TEST_F(Core, TheCopysRoomIsTheBodiesAtEnterAndIsGivenBackAtLeave) {
  std::copy_n("abcd", 4, bytes_.begin() + 0x100);
  answered(a_, protocol::kClientEnter, {});
  answered(a_, protocol::kMacroSetBody, {0, 0x100, 4});
  ASSERT_EQ(answered(a_, protocol::kMacroSetBody, {0, 0x100, 4}), protocol::kOk);
  answered(a_, protocol::kClientLeave, {});
  EXPECT_EQ(room_.lent, 0);
  answered(b_, protocol::kClientEnter, {});
  EXPECT_EQ(room_.asked, (std::vector<uint32_t>{0, 4}));
  EXPECT_EQ(room_.lent, 1);
  answered(b_, protocol::kClientLeave, {});
  EXPECT_EQ(room_.lent, 0);
}

TEST_F(Core, ADepartedHolderIsRolledBackAndItsCopysRoomGivenBack) {
  std::copy_n("abcd", 4, bytes_.begin() + 0x100);
  answered(a_, protocol::kClientEnter, {});
  answered(a_, protocol::kMacroSetBody, {0, 0x100, 4});
  ASSERT_EQ(answered(a_, protocol::kMacroSetBody, {0, 0x100, 4}), protocol::kOk);
  ASSERT_EQ(store_.used(), 4u);
  core_.release(a_);
  EXPECT_EQ(store_.used(), 0u);
  EXPECT_EQ(room_.lent, 0);
}

// Without room for a copy the holder may still load; what it leaves when
// it departs stays.
TEST_F(Core, WithoutRoomForTheCopyADepartedHoldersChangesStay) {
  room_.refuse = true;
  std::copy_n("abcd", 4, bytes_.begin() + 0x100);
  EXPECT_EQ(answered(a_, protocol::kClientEnter, {}), protocol::kOk);
  answered(a_, protocol::kMacroSetBody, {0, 0x100, 4});
  ASSERT_EQ(answered(a_, protocol::kMacroSetBody, {0, 0x100, 4}), protocol::kOk);
  core_.release(a_);
  EXPECT_EQ(store_.used(), 4u);
  EXPECT_EQ(room_.lent, 0);
  EXPECT_EQ(answered(b_, protocol::kClientEnter, {}), protocol::kOk);
}

// What reaches a macro machine, and what the store held when it did.
class Runs final : public halyard::RunRequests {
 public:
  explicit Runs(const halyard::MacroStore& store) : store_(store) {}
  void run_requested(int slot, uint32_t client) override {
    events.push_back("run " + std::to_string(slot) + " by " + std::to_string(client));
  }
  void client_ended(uint32_t client) override {
    events.push_back("ended " + std::to_string(client));
  }
  void store_changing() override {
    events.push_back("changing at length " + std::to_string(store_.slot(0).length));
  }
  std::vector<std::string> events;

 private:
  const halyard::MacroStore& store_;
};

TEST_F(Core, MacroRunAndStoreChangesReachTheMachineBeforeTheStoreChanges) {
  Runs runs(store_);
  halyard::ResidentCore core{
      halyard::CoreParts{store_, &saved_, files_, records_, {}, false, nullptr, &runs}};
  halyard::Client client = core.open_client();
  binding::Registers regs;
  auto call = [&](uint16_t number, std::vector<uint16_t> args) {
    for (size_t i = 0; i < args.size(); ++i)
      segment_.set_word(static_cast<uint16_t>(kStack + protocol::kFirstArgumentOffset + 2 * i),
                        args[i]);
    regs = {};
    regs.bx = number;
    regs.ds = regs.es = regs.ss = kParagraph;
    regs.sp = kStack;
    core.dispatch(client, regs, segment_);
    return regs.ax;
  };
  EXPECT_EQ(call(protocol::kClientEnter, {}), protocol::kOk);
  EXPECT_EQ(call(protocol::kMacroSetBody, {0, 0x100, 4}), protocol::kOk);
  EXPECT_EQ(call(protocol::kMacroRun, {0}), protocol::kOk);
  EXPECT_EQ(call(protocol::kMacroRun, {30}), protocol::kNoRoom);
  core.release(client);
  const std::string number = std::to_string(client.number);
  // The roll-back of a holder that left without ClientLeave changes the
  // store too.
  EXPECT_EQ(runs.events, (std::vector<std::string>{"changing at length 0", "run 0 by " + number,
                                                   "ended " + number, "changing at length 4"}));
  EXPECT_EQ(records_.runs, std::vector<int>{0});
}

TEST_F(Core, AFarPointerMustNameTheClientsOwnSegment) {
  // The last two words are the far pointer, offset 0x200 and then the segment. One paragraph
  // further, 0x1235, is no longer the client's own and is turned down.
  EXPECT_EQ(answered(a_, protocol::kMacroGetDescription, {0, 0x100, 0x200, kParagraph}),
            protocol::kOk);
  EXPECT_EQ(answered(a_, protocol::kMacroGetDescription, {0, 0x100, 0x200, kParagraph + 1}),
            protocol::kBadPointer);
}

// The argument words copied beside the registers stand for those of the
// frame; the frame must still lie inside the segment.
TEST_F(Core, CopiedArgumentWordsStandForTheFrame) {
  const uint8_t copied[2 * protocol::kMaxArgumentWords] = {65, 0};
  binding::Registers regs;
  regs.bx = protocol::kKeyCodeFor;
  regs.ds = regs.es = regs.ss = kParagraph;
  regs.sp = kStack;
  segment_.set_word(kStack + protocol::kFirstArgumentOffset, 0x1000);
  ASSERT_EQ(core_.dispatch(a_, regs, segment_, copied), Outcome::kAnswered);
  EXPECT_EQ(regs.ax, 65);
  regs.bx = protocol::kKeyCodeFor;
  regs.sp = 0xFFFE;
  ASSERT_EQ(core_.dispatch(a_, regs, segment_, copied), Outcome::kAnswered);
  EXPECT_EQ(regs.ax, protocol::kBadPointer);
}

}  // namespace
