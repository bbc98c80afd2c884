// Several clients at once: exclusive use of the macro store, and what a
// departing client leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "binding/core_services.h"
#include "binding/macro_services.h"
#include "host/posix/refusing_os.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/halyard/resident_rig.h"
#include "tests/support/e2e.h"

namespace {

using namespace std::chrono_literals;

// A call made on a thread of its own, as the daemon makes it for a client.
class Pending {
 public:
  template <typename F>
  explicit Pending(F call)
      : thread_([this, call] {
          // The flag is set after the call returns, so done() being true means its effects are
          // complete.
          call();
          done_.store(true);
        }) {}
  // Joins the thread, so whatever the call waits for must be given before the object goes out of
  // scope; otherwise the test hangs here. Variables the call captures by reference must be
  // declared before it.
  ~Pending() { finish(); }
  // Not done after a while: it is waiting.
  bool waiting() {
    std::this_thread::sleep_for(100ms);
    return !done_.load();
  }
  void finish() {
    // The check lets a test call finish() itself and the destructor call it again.
    if (thread_.joinable()) thread_.join();
  }
  bool done() const { return done_.load(); }

 private:
  // Declared before thread_, because the thread may store to it as soon as it starts.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class Sessions : public ::testing::Test {
 protected:
  rig::Client& first() { return r_.client(); }
  rig::Rig r_;
  // Declared after r_, so the client is destroyed before the resident it is bound to.
  std::unique_ptr<rig::Client> second_ = r_.another_client();
};

TEST_F(Sessions, ASecondClientEnterWaitsUntilTheFirstLeaves) {
  ASSERT_EQ(binding::ClientEnter(first().b()), 0);
  // The starting value is not a status the test expects, so a 0 later can only come from the call.
  std::atomic<uint16_t> answer{0xAAAA};
  {
    // The inner block ends by joining the thread, so the answer is complete when it is read below.
    // The first client has to leave inside the block, or that join would never return.
    Pending enter([&] { answer = binding::ClientEnter(second_->b()); });
    EXPECT_TRUE(enter.waiting());
    EXPECT_EQ(binding::ClientLeave(first().b()), 0);
  }
  EXPECT_EQ(answer.load(), 0);
  // Now the second holds the store and the first waits.
  Pending enter([&] { binding::ClientEnter(first().b()); });
  EXPECT_TRUE(enter.waiting());
  // Lets the waiting call through before the destructor of enter joins it.
  binding::ClientLeave(second_->b());
}

TEST_F(Sessions, ReleasingTheHolderLetsTheWaiterIn) {
  ASSERT_EQ(binding::ClientEnter(first().b()), 0);
  Pending enter([&] { binding::ClientEnter(second_->b()); });
  EXPECT_TRUE(enter.waiting());
  // Ends the holder's session from outside, with no ClientLeave; that alone must free the store
  // and wake the waiter.
  r_.resident().release(first().session());
  enter.finish();
  EXPECT_TRUE(enter.done());
}

TEST_F(Sessions, AWaiterThatWentAwayIsNotGivenTheStore) {
  // A rig of its own, because the fixture's resident is made without the trace that is searched
  // below.
  rig::Rig r(halyard::Options{.trace = true});
  std::unique_ptr<rig::Client> gone = r.another_client();
  std::unique_ptr<rig::Client> next = r.another_client();
  ASSERT_EQ(binding::ClientEnter(r.client().b()), 0);
  std::atomic<uint16_t> answer{0xAAAA};
  Pending enter([&] { answer = binding::ClientEnter(gone->b()); });
  while (r.resident().waiting_for_store() == 0) std::this_thread::sleep_for(1ms);
  // The loop above has seen the call counted as waiting, so the client goes away during the wait
  // and not before it.
  gone->go_away();
  EXPECT_EQ(binding::ClientLeave(r.client().b()), 0);
  enter.finish();
  // The abandoned call is refused and not answered 0, which would mean that it had been given the
  // store.
  EXPECT_EQ(answer.load(), protocol::kNoSuchService);
  // The store is free for the next client at once, not held by the one
  // that went away, and only the two served entries are in the trace.
  EXPECT_EQ(binding::ClientEnter(next->b()), 0);
  const std::string trace = r.resident().trace_text();
  size_t entries = 0;
  for (size_t at = trace.find("ClientEnter"); at != std::string::npos;
       at = trace.find("ClientEnter", at + 1))
    ++entries;
  EXPECT_EQ(entries, 2u) << trace;
  binding::ClientLeave(next->b());
}

TEST_F(Sessions, TheStoreServicesOfAnotherClientWaitForTheHolder) {
  ASSERT_EQ(binding::ClientEnter(first().b()), 0);
  std::string description(protocol::kDescriptionSize, 'x');
  // The text is put into the segment before the thread starts, so the two threads do not work on
  // that segment at once.
  const uint16_t text = second_->put(description);
  Pending set([&] { binding::MacroSetDescription(second_->b(), 0, text, 0x41); });
  EXPECT_TRUE(set.waiting());
  // The slots can be listed while another client holds the store, and the waiting call has not
  // changed them yet.
  EXPECT_EQ(r_.resident().slots_json().find("xxxx"), std::string::npos);
  binding::ClientLeave(first().b());
  set.finish();
  // Once the holder has left, the delayed call is carried out and not dropped.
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
  // The client that was just served asks for the store itself and now has to wait. This also shows
  // that its ClientLeave above did not free the store held by the first.
  Pending enter([&] { binding::ClientEnter(second_->b()); });
  EXPECT_TRUE(enter.waiting());
  binding::ClientLeave(first().b());
}

TEST_F(Sessions, ReleaseClosesFilesWithTheirPendingWritesAndTheDirectory) {
  // The descriptor is handed to the session, which closes it on release; the number is kept here
  // only to check that.
  const int directory = rig::open_directory(r_.dir().path());
  std::unique_ptr<rig::Client> leaving = std::make_unique<rig::Client>(r_.resident(), directory);
  const uint16_t hb = leaving->reserve(protocol::kHandleBlockSize);
  ASSERT_EQ(leaving->create(hb, "left.txt"), 0);
  ASSERT_EQ(leaving->write(hb, "unflushed"), 0);
  // The written bytes are still held by the resident, so the file exists but is empty until the
  // release.
  EXPECT_EQ(r_.dir().read("left.txt"), "");
  const int closes = r_.host().calls(host::posix::Op::kClose);

  r_.resident().release(leaving->session());
  EXPECT_EQ(r_.dir().read("left.txt"), "unflushed");
  // Two closes: the open file and the session's directory.
  EXPECT_EQ(r_.host().calls(host::posix::Op::kClose), closes + 2);
  // F_GETFD fails with -1 on a descriptor that is no longer open.
  EXPECT_EQ(::fcntl(directory, F_GETFD), -1);
  // A released session is served no more.
  EXPECT_EQ(binding::FileClose(leaving->b(), hb), protocol::kNoSuchService);
  EXPECT_EQ(binding::KeyCodeFor(leaving->b(), 65), protocol::kNoSuchService);
  r_.resident().release(leaving->session());  // a second release does nothing
  // The count has not moved, so no descriptor is closed twice. This matters because a closed
  // number may already belong to another file. The client's destructor, which runs after this,
  // relies on the same rule.
  EXPECT_EQ(r_.host().calls(host::posix::Op::kClose), closes + 2);
}

TEST_F(Sessions, ASessionDestroyedWithoutReleaseIsReleased) {
  ASSERT_EQ(binding::ClientEnter(second_->b()), 0);
  const uint16_t hb = second_->reserve(protocol::kHandleBlockSize);
  ASSERT_EQ(second_->create(hb, "gone.txt"), 0);
  ASSERT_EQ(second_->write(hb, "bye"), 0);
  // The session's end alone must write out the pending bytes, close the file and give up the
  // store.
  second_.reset();
  EXPECT_EQ(r_.dir().read("gone.txt"), "bye");
  EXPECT_EQ(binding::ClientEnter(first().b()), 0);  // would wait if the store were still held
}

TEST_F(Sessions, EachClientNamesFilesInItsOwnDirectory) {
  e2e::TempDir elsewhere;
  rig::Client third(r_.resident(), rig::open_directory(elsewhere.path()));
  // Each offset belongs to its own client's segment, so a and b name different blocks even if the
  // numbers are equal.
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

// The real system, but a read or write of one named file waits at a gate
// that the test opens: file I/O as slow as the test wants.
class GateOs final : public host::posix::RefusingOs {
 public:
  explicit GateOs(std::string slow) : slow_(std::move(slow)) {}

  // Until a read of the slow file is waiting at the gate.
  void wait_until_held() {
    std::unique_lock<std::mutex> lock(mutex_);
    // held_ stays set until the gate opens, so a thread that reached the gate before this wait
    // began is not missed.
    changed_.wait(lock, [this] { return held_; });
  }
  bool held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  // The gate stays open once opened: open_ is not cleared again, and later reads and writes pass
  // through.
  void open_gate() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

  host::posix::SysResult open(int dir, const char* path, int flags, int mode) override {
    host::posix::SysResult r = real_.open(dir, path, flags, mode);
    // The path must match exactly as the caller gives it. The descriptor is remembered because
    // read and write are given nothing else to recognise the file by.
    if (r.ok() && slow_ == path) slow_fd_ = static_cast<int>(r.value);
    return r;
  }
  host::posix::SysResult read(int fd, void* buffer, size_t count) override {
    // The gate comes before the real call, so no byte has moved while the thread is held.
    wait_at_gate(fd);
    return real_.read(fd, buffer, count);
  }
  host::posix::SysResult write(int fd, const void* buffer, size_t count) override {
    // Writes are held too, which lets a test stop a departing client while its pending bytes go
    // out.
    wait_at_gate(fd);
    return real_.write(fd, buffer, count);
  }
  host::posix::SysResult seek(int fd, int64_t offset, int whence) override {
    return real_.seek(fd, offset, whence);
  }
  host::posix::SysResult sync(int fd) override { return real_.sync(fd); }
  host::posix::SysResult truncate(int fd, int64_t length) override {
    return real_.truncate(fd, length);
  }
  host::posix::SysResult close(int fd) override { return real_.close(fd); }
  host::posix::SysResult unlink(int dir, const char* path) override {
    return real_.unlink(dir, path);
  }
  host::posix::SysResult rename(int dir, const char* from, const char* to) override {
    return real_.rename(dir, from, to);
  }
  host::posix::SysResult stat(int dir, const char* path, host::posix::FileStatus& s) override {
    return real_.stat(dir, path, s);
  }
  host::posix::SysResult fstat(int fd, host::posix::FileStatus& s) override {
    return real_.fstat(fd, s);
  }
  host::posix::SysResult shared_create(size_t size) override { return real_.shared_create(size); }
  host::posix::SysResult map(int fd, size_t size, bool writable) override {
    return real_.map(fd, size, writable);
  }
  void unmap(void* address, size_t size) override { real_.unmap(address, size); }
  host::posix::SysResult console_write(const void* buffer, size_t count) override {
    return real_.console_write(buffer, count);
  }
  host::posix::SysResult console_read(void* buffer, size_t count) override {
    return real_.console_read(buffer, count);
  }
  bool console_is_terminal() override { return false; }
  void console_raw() override {}
  void console_cooked() override {}
  int64_t monotonic_ns() override { return real_.monotonic_ns(); }

 private:
  // Files other than the slow one return at once without touching the mutex. For the slow one,
  // held_ is set and announced under the lock, and the wait then gives the lock up, so held() and
  // open_gate() can run on another thread.
  void wait_at_gate(int fd) {
    if (fd != slow_fd_.load()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    held_ = false;
  }

  host::posix::Os& real_ = host::posix::system_os();
  const std::string slow_;
  // No descriptor is -1, so nothing is held before the slow file is opened. It is atomic because
  // one thread may open the file while others read or write.
  std::atomic<int> slow_fd_{-1};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool open_ = false;
};

// One client stuck in a slow read; the other's calls made on this very
// thread while it is stuck. Were they held up, the test would not end (the
// alarm ends it).
class BesideASlowRead : public ::testing::Test {
 protected:
  static halyard::Options traced() {
    halyard::Options options;
    options.trace = true;
    return options;
  }
  // Opening is not gated and can run on this thread; the read would block, so it gets its own.
  // Waiting for the gate at the end means each test body starts with the read already stuck.
  void SetUp() override {
    dir_.write("slow.txt", "slow");
    dir_.write("quick.txt", "quick");
    ::alarm(60);
    slow_hb_ = slow_.reserve(protocol::kHandleBlockSize);
    ASSERT_EQ(slow_.open(slow_hb_, "slow.txt"), 0);
    reader_ = std::thread([this] { slow_status_ = slow_.read(slow_hb_, 4, slow_text_); });
    os_.wait_until_held();
  }
  // The gate must open before the join, or the reader would never finish. The status and text are
  // looked at only after the join, since the reader thread writes them; they show that the delayed
  // read still completes correctly.
  void TearDown() override {
    os_.open_gate();
    reader_.join();
    ::alarm(0);
    EXPECT_EQ(slow_status_, 0);
    EXPECT_EQ(slow_text_, "slow");
  }

  // The order of the members matters: the resident uses os_, and the clients use the resident and
  // the directory, so they are built later and destroyed earlier.
  e2e::TempDir dir_;
  GateOs os_{"slow.txt"};
  halyard::Resident resident_{os_, traced()};
  rig::Client slow_{resident_, rig::open_directory(dir_.path())};
  rig::Client other_{resident_, rig::open_directory(dir_.path())};
  uint16_t slow_hb_ = 0;
  uint16_t slow_status_ = 0xAAAA;
  std::string slow_text_;
  std::thread reader_;
};

TEST_F(BesideASlowRead, KeyCodesAndErrorTextsAreAnswered) {
  EXPECT_EQ(binding::KeyCodeFor(other_.b(), 65), 65);
  EXPECT_EQ(binding::KeyCharForScan(other_.b(), 30), 'A');
  const uint16_t buffer = other_.reserve(128), length = other_.reserve(2);
  EXPECT_EQ(binding::ErrorText(other_.b(), 2, buffer, 127, length), 0);
  EXPECT_EQ(other_.bytes(buffer, other_.word(length)), "File not found");
  // The read is still stuck, so the answers above really came during it and not after it.
  EXPECT_TRUE(os_.held());
}

TEST_F(BesideASlowRead, AnotherClientsFilesAreServed) {
  const uint16_t hb = other_.reserve(protocol::kHandleBlockSize);
  ASSERT_EQ(other_.open(hb, "quick.txt"), 0);
  std::string text;
  EXPECT_EQ(other_.read(hb, 5, text), 0);
  EXPECT_EQ(text, "quick");
  // Reading all five bytes left the position at the end of the file, so the write extends quick to
  // quicker.
  EXPECT_EQ(other_.write(hb, "er"), 0);
  EXPECT_EQ(binding::FileClose(other_.b(), hb), 0);
  EXPECT_EQ(dir_.read("quick.txt"), "quicker");
  EXPECT_TRUE(os_.held());
}

TEST_F(BesideASlowRead, TheStoreIsUsedAndItsRecordsRead) {
  ASSERT_EQ(binding::ClientEnter(other_.b()), 0);
  const uint16_t text = other_.put(std::string(protocol::kDescriptionSize, 'd'));
  EXPECT_EQ(binding::MacroSetDescription(other_.b(), 0, text, 0x41), 0);
  EXPECT_EQ(binding::ClientLeave(other_.b()), 0);
  // Listing the slots and the trace must not wait for the stuck read either.
  EXPECT_NE(resident_.slots_json().find(std::string(protocol::kDescriptionSize, 'd')),
            std::string::npos);
  EXPECT_NE(resident_.trace_text().find("73 MacroSetDescription 0 "), std::string::npos);
  EXPECT_TRUE(os_.held());
}

// A departing client's files are closed, and what it left pending written,
// without holding up the store.
TEST(BesideASlowClose, TheStoreIsServedWhileADepartedClientsWritesGoOut) {
  e2e::TempDir dir;
  GateOs os("left.txt");
  halyard::Resident resident(os, {});
  rig::Client leaving(resident, rig::open_directory(dir.path()));
  rig::Client other(resident, rig::open_directory(dir.path()));
  const uint16_t hb = leaving.reserve(protocol::kHandleBlockSize);
  ASSERT_EQ(leaving.create(hb, "left.txt"), 0);
  // These bytes stay pending in the resident. If they went to the file now, this thread would stop
  // at the gate with nobody to open it.
  ASSERT_EQ(leaving.write(hb, "pending"), 0);
  ::alarm(60);
  // The release writes the pending bytes before closing the file and so stops at the gate; it
  // needs a thread of its own.
  std::thread release([&] { resident.release(leaving.session()); });
  os.wait_until_held();
  // Answered on this thread while the release is stuck, so the release cannot be keeping the store
  // locked during its file work.
  EXPECT_EQ(binding::ClientEnter(other.b()), 0);
  EXPECT_EQ(binding::ClientLeave(other.b()), 0);
  EXPECT_TRUE(os.held());
  os.open_gate();
  release.join();
  ::alarm(0);
  EXPECT_EQ(dir.read("left.txt"), "pending");
}

}  // namespace
