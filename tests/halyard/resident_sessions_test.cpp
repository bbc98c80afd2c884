// Several clients at once: exclusive use of the macro store, and what a
// departing client leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "binding/core_services.h"
#include "binding/macro_services.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "tests/halyard/resident_rig.h"

namespace {

using namespace std::chrono_literals;

// A call made on a thread of its own, as the daemon makes it for a client.
class Pending {
 public:
  template <typename F>
  explicit Pending(F call)
      : thread_([this, call] {
          call();
          done_.store(true);
        }) {}
  ~Pending() { finish(); }
  // Not done after a while: it is waiting.
  bool waiting() {
    std::this_thread::sleep_for(100ms);
    return !done_.load();
  }
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  bool done() const { return done_.load(); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class Sessions : public ::testing::Test {
 protected:
  rig::Client& first() { return r_.client(); }
  rig::Rig r_;
  std::unique_ptr<rig::Client> second_ = r_.another_client();
};

TEST_F(Sessions, ASecondClientEnterWaitsUntilTheFirstLeaves) {
  ASSERT_EQ(binding::ClientEnter(first().b()), 0);
  std::atomic<uint16_t> answer{0xAAAA};
  {
    Pending enter([&] { answer = binding::ClientEnter(second_->b()); });
    EXPECT_TRUE(enter.waiting());
    EXPECT_EQ(binding::ClientLeave(first().b()), 0);
  }
  EXPECT_EQ(answer.load(), 0);
  // Now the second holds the store and the first waits.
  Pending enter([&] { binding::ClientEnter(first().b()); });
  EXPECT_TRUE(enter.waiting());
  binding::ClientLeave(second_->b());
}

TEST_F(Sessions, ReleasingTheHolderLetsTheWaiterIn) {
  ASSERT_EQ(binding::ClientEnter(first().b()), 0);
  Pending enter([&] { binding::ClientEnter(second_->b()); });
  EXPECT_TRUE(enter.waiting());
  r_.resident().release(first().session());
  enter.finish();
  EXPECT_TRUE(enter.done());
}

TEST_F(Sessions, TheStoreServicesOfAnotherClientWaitForTheHolder) {
  ASSERT_EQ(binding::ClientEnter(first().b()), 0);
  std::string description(protocol::kDescriptionSize, 'x');
  const uint16_t text = second_->put(description);
  Pending set([&] { binding::MacroSetDescription(second_->b(), 0, text, 0x41); });
  EXPECT_TRUE(set.waiting());
  EXPECT_EQ(r_.resident().slots_json().find("xxxx"), std::string::npos);
  binding::ClientLeave(first().b());
  set.finish();
  EXPECT_NE(r_.resident().slots_json().find(description), std::string::npos);
}

TEST_F(Sessions, AClientThatNeverEntersIsNotHeldUp) {
  ASSERT_EQ(binding::ClientEnter(first().b()), 0);
  // On this very thread: were it held up, the test would hang.
  r_.dir().write("in.txt", "text");
  const uint16_t hb = second_->reserve(protocol::kHandleBlockSize);
  EXPECT_EQ(second_->open(hb, "in.txt"), 0);
  std::string text;
  EXPECT_EQ(second_->read(hb, 4, text), 0);
  EXPECT_EQ(text, "text");
  EXPECT_EQ(binding::FileClose(second_->b(), hb), 0);
  EXPECT_EQ(binding::KeyCodeFor(second_->b(), 65), 65);
  const uint16_t buffer = second_->reserve(128), length = second_->reserve(2);
  EXPECT_EQ(binding::ErrorText(second_->b(), 2, buffer, 127, length), 0);
  EXPECT_EQ(binding::MacroLoadNotice(second_->b()), 0);
  EXPECT_EQ(binding::ClientLeave(second_->b()), 0);  // not the holder: changes nothing
  Pending enter([&] { binding::ClientEnter(second_->b()); });
  EXPECT_TRUE(enter.waiting());
  binding::ClientLeave(first().b());
}

TEST_F(Sessions, ReleaseClosesFilesWithTheirPendingWritesAndTheDirectory) {
  const int directory = rig::open_directory(r_.dir().path());
  std::unique_ptr<rig::Client> leaving = std::make_unique<rig::Client>(r_.resident(), directory);
  const uint16_t hb = leaving->reserve(protocol::kHandleBlockSize);
  ASSERT_EQ(leaving->create(hb, "left.txt"), 0);
  ASSERT_EQ(leaving->write(hb, "unflushed"), 0);
  EXPECT_EQ(r_.dir().read("left.txt"), "");
  const int closes = r_.host().calls(host::posix::Op::kClose);

  r_.resident().release(leaving->session());
  EXPECT_EQ(r_.dir().read("left.txt"), "unflushed");
  EXPECT_EQ(r_.host().calls(host::posix::Op::kClose), closes + 2);
  EXPECT_EQ(::fcntl(directory, F_GETFD), -1);
  // A released session is served no more.
  EXPECT_EQ(binding::FileClose(leaving->b(), hb), 1);
  EXPECT_EQ(binding::KeyCodeFor(leaving->b(), 65), 1);
  r_.resident().release(leaving->session());  // a second release does nothing
  EXPECT_EQ(r_.host().calls(host::posix::Op::kClose), closes + 2);
}

TEST_F(Sessions, ASessionDestroyedWithoutReleaseIsReleased) {
  ASSERT_EQ(binding::ClientEnter(second_->b()), 0);
  const uint16_t hb = second_->reserve(protocol::kHandleBlockSize);
  ASSERT_EQ(second_->create(hb, "gone.txt"), 0);
  ASSERT_EQ(second_->write(hb, "bye"), 0);
  second_.reset();
  EXPECT_EQ(r_.dir().read("gone.txt"), "bye");
  EXPECT_EQ(binding::ClientEnter(first().b()), 0);  // would wait if the store were still held
}

TEST_F(Sessions, EachClientNamesFilesInItsOwnDirectory) {
  e2e::TempDir elsewhere;
  rig::Client third(r_.resident(), rig::open_directory(elsewhere.path()));
  const uint16_t a = first().reserve(protocol::kHandleBlockSize),
                 b = third.reserve(protocol::kHandleBlockSize);
  ASSERT_EQ(first().create(a, "same.txt"), 0);
  ASSERT_EQ(third.create(b, "same.txt"), 0);
  EXPECT_EQ(first().write(a, "first"), 0);
  EXPECT_EQ(third.write(b, "third"), 0);
  EXPECT_EQ(binding::FileClose(first().b(), a), 0);
  EXPECT_EQ(binding::FileClose(third.b(), b), 0);
  EXPECT_EQ(r_.dir().read("same.txt"), "first");
  EXPECT_EQ(elsewhere.read("same.txt"), "third");
}

}  // namespace
