// The doorbell between a client and the resident, with threads standing in
// for the two processes.
#include "binding/doorbell.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using binding::ControlPage;
using binding::Registers;

struct Doorbell : ::testing::Test {
  ControlPage page{};
};

TEST_F(Doorbell, CallGetsTheResidentsAnswer) {
  std::thread resident([this] {
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(binding::doorbell_wait(
          page, [] { return true; }, binding::kResidentSpin));
      page.regs.ax = static_cast<uint16_t>(page.regs.bx * 2);
      ASSERT_TRUE(binding::doorbell_reply(page));
    }
  });
  for (uint16_t n = 1; n <= 3; ++n) {
    Registers regs;
    regs.bx = n;
    ASSERT_TRUE(binding::doorbell_call(page, regs, [] { return true; }));
    EXPECT_EQ(regs.ax, 2 * n);
  }
  resident.join();
}

TEST_F(Doorbell, SleepingResidentIsWokenByACall) {
  std::thread resident([this] {
    // Long past its spin: it is asleep when the call comes.
    ASSERT_TRUE(binding::doorbell_wait(
        page, [] { return true; }, std::chrono::nanoseconds(0)));
    page.regs.ax = 7;
    binding::doorbell_reply(page);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Registers regs;
  EXPECT_TRUE(binding::doorbell_call(page, regs, [] { return true; }));
  EXPECT_EQ(regs.ax, 7);
  resident.join();
}

TEST_F(Doorbell, HangupEndsAWaitingCallAndRefusesLaterOnes) {
  std::thread resident([this] {
    ASSERT_TRUE(binding::doorbell_wait(
        page, [] { return true; }, binding::kResidentSpin));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    binding::doorbell_hangup(page);
    EXPECT_FALSE(binding::doorbell_reply(page));  // too late: the client was told
  });
  Registers regs;
  EXPECT_FALSE(binding::doorbell_call(page, regs, [] { return true; }));
  resident.join();
  EXPECT_FALSE(binding::doorbell_call(page, regs, [] { return true; }));
  EXPECT_FALSE(binding::doorbell_wait(
      page, [] { return true; }, binding::kResidentSpin));
}

TEST_F(Doorbell, CallToADeadResidentEndsWhenThePeerIsGone) {
  Registers regs;
  int asked = 0;
  // Nobody answers; the call gives up once the peer reads as gone.
  EXPECT_FALSE(binding::doorbell_call(page, regs, [&] { return ++asked < 2; }));
  EXPECT_EQ(asked, 2);
}

TEST_F(Doorbell, ResidentStopsWaitingWhenTold) {
  int asked = 0;
  EXPECT_FALSE(binding::doorbell_wait(
      page, [&] { return ++asked < 2; }, std::chrono::nanoseconds(0)));
  EXPECT_EQ(asked, 2);
}

}  // namespace
