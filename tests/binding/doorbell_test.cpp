// The doorbell between a client and the resident, with threads standing in
// for the two processes and a socket pair for the client's socket. The
// threads only record what happened; the test checks it after the join, so
// that a failure can never leave a thread waiting.
#include "binding/posix/link/doorbell.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "binding/posix/link/wire.h"
#include "host/posix/fake_os.h"

namespace {

using host::posix::ControlPage;
using host::posix::Op;
using host::posix::Registers;

struct Doorbell : ::testing::Test {
  host::posix::FakeOs os;
  ControlPage page{};
  int resident_end = -1;
  int client_end = -1;
  std::thread resident;
  std::atomic<bool> gone{false};  // the resident's thread has ended

  template <typename Body>
  void start_resident(Body body) {
    resident = std::thread([this, body] {
      body();
      gone.store(true);
    });
  }

  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    resident_end = pair[0];
    client_end = pair[1];
  }
  // Whatever a test left undone, the resident's thread is let go.
  void TearDown() override {
    host::posix::doorbell_hangup(os, page);
    if (client_end >= 0) shutdown(client_end, SHUT_RDWR);  // ends a sleep on the socket
    if (resident.joinable()) resident.join();
    for (int fd : {resident_end, client_end})
      if (fd >= 0) close(fd);
  }

  bool wait(std::chrono::nanoseconds spin = host::posix::kResidentSpin) {
    return host::posix::doorbell_wait(
        os, page, [] { return true; },
        [this] { return host::posix::wire::wait_for_ring(os, resident_end, -1); }, spin);
  }
  bool call(Registers& regs) {
    return host::posix::doorbell_call(
        os, page, regs, [this] { return !gone.load(); },
        [this] { host::posix::wire::ring(os, client_end); });
  }
  // Waits until the resident sleeps the given way (a bounded wait for a
  // state, not a measure of time).
  bool resident_sleeps(uint32_t how) {
    for (int i = 0; i < 500000; ++i) {
      if (page.server_sleeping.load() == how) return true;
      std::this_thread::yield();
    }
    return false;
  }
};

TEST_F(Doorbell, CallGetsTheResidentsAnswer) {
  std::array<bool, 3> waited{}, replied{};
  start_resident([&] {
    for (size_t i = 0; i < 3; ++i) {
      waited[i] = wait();
      page.regs.ax = static_cast<uint16_t>(page.regs.bx * 2);
      replied[i] = host::posix::doorbell_reply(os, page);
    }
  });
  std::array<bool, 3> answered{};
  std::array<uint16_t, 3> ax{};
  for (uint16_t n = 1; n <= 3; ++n) {
    Registers regs;
    regs.bx = n;
    answered[n - 1] = call(regs);
    ax[n - 1] = regs.ax;
  }
  resident.join();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(waited[i] && replied[i] && answered[i]) << i;
    EXPECT_EQ(ax[i], 2 * (i + 1));
  }
}

// Long past its spin the resident sleeps, first on the futex, then on the
// socket; a call wakes it either way.
class SleepingResident : public Doorbell, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SleepingResident, IsWokenByACall) {
  bool waited = false;
  start_resident([&] {
    waited = wait(std::chrono::nanoseconds(0));
    page.regs.ax = 7;
    host::posix::doorbell_reply(os, page);
  });
  ASSERT_TRUE(resident_sleeps(GetParam()));
  Registers regs;
  bool answered = call(regs);
  resident.join();
  EXPECT_TRUE(waited);
  EXPECT_TRUE(answered);
  EXPECT_EQ(regs.ax, 7);
}
INSTANTIATE_TEST_SUITE_P(Doorbell, SleepingResident,
                         ::testing::Values(host::posix::kOnFutex, host::posix::kOnSocket),
                         [](const auto& info) {
                           return info.param == host::posix::kOnFutex ? "OnTheFutex"
                                                                      : "OnTheSocket";
                         });

TEST_F(Doorbell, AnIdleResidentStopsWakingUp) {
  bool waited = false;
  int asked = 0;
  start_resident([&] {
    waited = host::posix::doorbell_wait(
        os, page,
        [&] {
          ++asked;
          return true;
        },
        [this] { return host::posix::wire::wait_for_ring(os, resident_end, -1); },
        std::chrono::nanoseconds(0));
  });
  ASSERT_TRUE(resident_sleeps(host::posix::kOnSocket));
  // One slice on the futex, then a sleep that only the client ends.
  int futex_waits = os.calls(Op::kFutexWait);
  Registers regs;
  bool answered = false;
  std::thread client([&] { answered = call(regs); });
  resident.join();
  host::posix::doorbell_reply(os, page);
  client.join();
  EXPECT_EQ(futex_waits, 1);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(waited);
  EXPECT_TRUE(answered);
}

TEST_F(Doorbell, HangupEndsAWaitingCallAndRefusesLaterOnes) {
  bool waited = false;
  bool late_reply = true;
  start_resident([&] {
    waited = wait();
    host::posix::doorbell_hangup(os, page);
    late_reply = host::posix::doorbell_reply(os, page);  // too late: the client was told
  });
  Registers regs;
  bool first = call(regs);
  resident.join();
  EXPECT_TRUE(waited);
  EXPECT_FALSE(late_reply);
  EXPECT_FALSE(first);
  EXPECT_FALSE(call(regs));
  EXPECT_FALSE(wait());
}

TEST_F(Doorbell, CallToADeadResidentEndsWhenThePeerIsGone) {
  Registers regs;
  int asked = 0;
  // Nobody answers; the call gives up once the peer reads as gone.
  EXPECT_FALSE(host::posix::doorbell_call(
      os, page, regs, [&] { return ++asked < 2; }, [] {}));
  EXPECT_EQ(asked, 2);
}

TEST_F(Doorbell, ResidentStopsWaitingWhenTold) {
  struct Case {
    bool keep_going;
    bool sleep_deeply;
    int asked;
    int slept;
  };
  // Told after its nap on the futex, or while it sleeps on the socket.
  for (Case c : {Case{false, true, 1, 0}, Case{true, false, 1, 1}}) {
    int asked = 0;
    int slept = 0;
    EXPECT_FALSE(host::posix::doorbell_wait(
        os, page,
        [&] {
          ++asked;
          return c.keep_going;
        },
        [&] {
          ++slept;
          return c.sleep_deeply;
        },
        std::chrono::nanoseconds(0)));
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(slept, c.slept);
  }
}

TEST_F(Doorbell, ASleepOnTheSocketEndsWhenTheClientGoesOrTheResidentStops) {
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(write(stop[1], "s", 1), 1);
  EXPECT_FALSE(host::posix::wire::wait_for_ring(os, resident_end, stop[0]));
  close(stop[0]);
  close(stop[1]);
  host::posix::wire::ring(os, client_end);
  EXPECT_TRUE(host::posix::wire::wait_for_ring(os, resident_end, -1));
  close(client_end);
  client_end = -1;
  EXPECT_FALSE(host::posix::wire::wait_for_ring(os, resident_end, -1));
}

}  // namespace

// The argument words that the client copies beside the registers are those
// of the frame at SS:SP + 8; the resident takes the copy only for the frame
// it was made of.
TEST(FrameCopy, HoldsTheWordsOfTheFrameAtTheStackPointer) {
  std::vector<uint8_t> segment(binding::kSegmentSize);
  for (size_t i = 0; i < segment.size(); ++i) segment[i] = static_cast<uint8_t>(i * 7 + 3);
  ControlPage page{};
  Registers regs;
  regs.sp = 0x1234;
  host::posix::copy_frame(page, segment.data(), regs);
  uint8_t words[2 * protocol::kMaxArgumentWords];
  const uint8_t* copied = host::posix::copied_frame(page, regs, words);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(0, std::memcmp(copied, segment.data() + 0x1234 + 8, sizeof words));
  Registers other = regs;
  other.sp = 0x1236;
  EXPECT_EQ(host::posix::copied_frame(page, other, words), nullptr);
}

TEST(FrameCopy, IsAbsentWhereTheWordsWouldLeaveTheSegment) {
  std::vector<uint8_t> segment(binding::kSegmentSize, 0xAA);
  ControlPage page{};
  Registers regs;
  uint8_t words[2 * protocol::kMaxArgumentWords];
  regs.sp = static_cast<uint16_t>(binding::kSegmentSize - 8 - sizeof words);
  host::posix::copy_frame(page, segment.data(), regs);
  EXPECT_NE(host::posix::copied_frame(page, regs, words), nullptr);
  regs.sp = static_cast<uint16_t>(regs.sp + 1);
  host::posix::copy_frame(page, segment.data(), regs);
  EXPECT_EQ(host::posix::copied_frame(page, regs, words), nullptr);
  regs.sp = 0xFFFE;
  host::posix::copy_frame(page, segment.data(), regs);
  EXPECT_EQ(host::posix::copied_frame(page, regs, words), nullptr);
}

// A page no client has written holds no copy, whatever the stack pointer.
TEST(FrameCopy, IsAbsentInAFreshPage) {
  ControlPage page{};
  Registers regs;
  uint8_t words[2 * protocol::kMaxArgumentWords];
  for (uint32_t sp : {0u, 1u, 0xFFF0u}) {
    regs.sp = static_cast<uint16_t>(sp);
    EXPECT_EQ(host::posix::copied_frame(page, regs, words), nullptr);
  }
}
