// The counting wrapper made from the list of system calls: each call counts
// under its own operation, and only the call told to fail fails, without
// reaching the system below.
#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "host/posix/fake_os.h"
#include "host/posix/refusing_os.h"

namespace {

using host::posix::CountingOs;
using host::posix::FileStatus;
using host::posix::Op;
using host::posix::Os;
using host::posix::Receive;
using host::posix::SysResult;
using host::posix::Thread;

// What each recorded call returns, so a test can tell that an answer came from the system below
// the wrapper.
constexpr int64_t kReached = 7;

// A system that records which operation each call reached it as.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define TEST_RECORD(op, name, parameters, arguments, refused) \
  SysResult name parameters override {                        \
    reached.push_back(Op::op);                                \
    return SysResult{kReached, 0};                            \
  }
// The two lists expand to one override for each system call they name, so a call added to a list
// is recorded without an edit here.
class RecordingOs final : public host::posix::RefusingOs {
 public:
  HOST_POSIX_FILE_CALLS(TEST_RECORD)
  HOST_POSIX_SYSTEM_CALLS(TEST_RECORD)
  std::vector<Op> reached;
};
#undef TEST_RECORD
#pragma GCC diagnostic pop

// Calls a member of Os with value-initialized arguments.
template <typename... P>
SysResult call_with_defaults(Os& os, SysResult (Os::*call)(P...)) {
  // The tuple owns one zeroed value per parameter, stripped of const and reference. They are
  // passed on as lvalues, so a reference parameter has an object to bind to until the call
  // returns.
  std::tuple<std::remove_cvref_t<P>...> values{};
  return std::apply([&](auto&... v) { return (os.*call)(v...); }, values);
}
// For a call that Os inherits, &Os::name has the type of a member of FileOs, and template
// deduction does not convert it to a member of Os. Such calls need this overload.
template <typename... P>
SysResult call_with_defaults(Os& os, SysResult (host::posix::FileOs::*call)(P...)) {
  std::tuple<std::remove_cvref_t<P>...> values{};
  return std::apply([&](auto&... v) { return (os.*call)(v...); }, values);
}

// One row of the table: the operation expected to be counted, the name for failure messages, and a
// captureless lambda, held as a plain function pointer, that makes the call.
struct Call {
  Op op;
  const char* name;
  SysResult (*call)(Os&);
};

#define TEST_CALL(op, name, parameters, arguments, refused) \
  Call{Op::op, #name, [](Os& os) { return call_with_defaults(os, &Os::name); }},
const std::vector<Call> kCalls = {HOST_POSIX_FILE_CALLS(TEST_CALL)
                                      HOST_POSIX_SYSTEM_CALLS(TEST_CALL)};
#undef TEST_CALL

TEST(CountingOs, EveryCallCountsUnderItsOwnOperation) {
  // There must be as many rows as operations, so an Op added without a call in the lists fails
  // here.
  EXPECT_EQ(kCalls.size(), static_cast<size_t>(Op::kCount));
  for (const Call& c : kCalls) {
    SCOPED_TRACE(c.name);
    // A fresh pair for each row keeps the counts of one call out of the next.
    RecordingOs real;
    CountingOs os(real);
    EXPECT_EQ(c.call(os).value, kReached);
    EXPECT_EQ(c.call(os).value, kReached);
    EXPECT_EQ(os.calls(c.op), 2);
    // The wrapper must forward to the same operation it counted; a call passed to a neighbouring
    // one shows up here.
    EXPECT_EQ(real.reached, (std::vector<Op>{c.op, c.op}));
  }
}

TEST(CountingOs, OnlyTheNthCallOfTheOperationFailsAndItDoesNotReachTheSystem) {
  for (const Call& c : kCalls) {
    SCOPED_TRACE(c.name);
    RecordingOs real;
    CountingOs os(real);
    // Arms the second call alone: the first and third must pass.
    os.fail(c.op, 2, EIO);
    EXPECT_TRUE(c.call(os).ok());
    const SysResult failed = c.call(os);
    EXPECT_EQ(failed.error, EIO);
    EXPECT_TRUE(c.call(os).ok());
    // The failed call is counted as well, so three calls are counted while two reach the system.
    EXPECT_EQ(os.calls(c.op), 3);
    EXPECT_EQ(real.reached.size(), 2u);
  }
}

}  // namespace
