// Failed reads, writes and closes: the resident's text, the message, the
// output deleted when the disk is full, the files closed, exit status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/core_services.h"
#include "host/posix/fake_host.h"
#include "pbkconv/converter.h"
#include "pbkconv/entries.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/pbkconv/messages.h"
#include "tests/pbkconv/rig.h"
#include "tests/support/e2e.h"

namespace {

using namespace pbkconv_test;
using protocol::kDiskFull;
using protocol::kErrorText;
using protocol::kFileClose;
using protocol::kFileDelete;
using protocol::kFileRead;
using protocol::kFileSeek;
using protocol::kFileWrite;
using protocol::kGeneralFailure;
using protocol::kReadFault;
using protocol::kWriteFault;

const std::string kStart = converting("in.txt", "out", 'y');

// The service numbers of the calls from the nth call of service on.
std::vector<int> calls_from(Rig& rig, const halyard::FailRule& rule) {
  std::vector<int> numbers;
  uint32_t seen = 0;
  for (const Call& call : rig.calls()) {
    // Once seen reaches nth it does not fall below it again, so calls of other services after the
    // failed one are listed too. A rule whose call never comes gives an empty list.
    if (call.number == rule.service) ++seen;
    if (seen >= rule.nth) numbers.push_back(call.number);
  }
  return numbers;
}

struct FailureCase {
  const char* what;
  halyard::FailRule rule;
  std::string out;        // after the conversion message
  bool deleted;           // the output file is gone
  std::vector<int> tail;  // calls from the failed one on
};

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, EndsTheRun) {
  const FailureCase& c = GetParam();
  Rig rig({c.rule});
  EXPECT_EQ(rig.convert("a\nb\n"), 1) << c.what;
  EXPECT_EQ(rig.out(), kStart + c.out) << c.what;
  EXPECT_EQ(rig.exists("out.pbk"), !c.deleted) << c.what;
  EXPECT_EQ(calls_from(rig, c.rule), c.tail) << c.what;
}

// With the input a and b the writes are the empty header, two blocks, the cut behind them and the
// final header; close 2 is the output's. Reads take one byte each, so read 2 comes before the
// first line has ended and read 3 starts the second entry. On a full disk the delete comes before
// the call for the error text and before both closes. On the final close nothing is left to close.
// Statuses print as unsigned numbers, 0xFFFF as 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, Failure,
    ::testing::Values(FailureCase{"a full disk on a block write deletes first",
                                  {kFileWrite, 2, kDiskFull},
                                  "." + failure(kDiskFull, kWriteFailed),
                                  true,
                                  {kFileWrite, kFileDelete, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"another status keeps the file",
                                  {kFileWrite, 3, kWriteFault},
                                  ".." + failure(kWriteFault, kWriteFailed),
                                  false,
                                  {kFileWrite, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"a status without a text of its own",
                                  {kFileWrite, 1, 77},
                                  "Error 77  " + kWriteFailed + "\n",
                                  false,
                                  {kFileWrite, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"a full disk on a read deletes the output too",
                                  {kFileRead, 3, kDiskFull},
                                  "." + failure(kDiskFull, kReadFailed),
                                  true,
                                  {kFileRead, kFileDelete, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"a read fault in the middle of a line",
                                  {kFileRead, 2, kReadFault},
                                  failure(kReadFault, kReadFailed),
                                  false,
                                  {kFileRead, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"a full disk on the final close is a lost file",
                                  {kFileClose, 2, kDiskFull},
                                  ".." + converted(2) + failure(kDiskFull, kWriteFailed),
                                  true,
                                  {kFileClose, kFileDelete, kErrorText}},
                      FailureCase{"a failed cut behind the last block",
                                  {kFileWrite, 4, kWriteFault},
                                  ".." + failure(kWriteFault, kWriteFailed),
                                  false,
                                  {kFileWrite, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"a full disk on the cut deletes the output",
                                  {kFileWrite, 4, kDiskFull},
                                  ".." + failure(kDiskFull, kWriteFailed),
                                  true,
                                  {kFileWrite, kFileDelete, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"a negative status of the cut is a failure too",
                                  {kFileWrite, 4, 0xFFFF},
                                  "..Error 65535  " + kWriteFailed + "\n",
                                  false,
                                  {kFileWrite, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"a failed move before the final header is a failed write",
                                  {kFileSeek, 2, kGeneralFailure},
                                  ".." + failure(kGeneralFailure, kWriteFailed),
                                  false,
                                  {kFileSeek, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"a full disk on that move deletes the output",
                                  {kFileSeek, 2, kDiskFull},
                                  ".." + failure(kDiskFull, kWriteFailed),
                                  true,
                                  {kFileSeek, kFileDelete, kErrorText, kFileClose, kFileClose}}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

TEST(FailureFile, KeepsTheEmptyHeaderAndTheBlocksWrittenSoFar) {
  Rig rig({{kFileWrite, 3, kWriteFault}});
  ASSERT_EQ(rig.convert("a\nb\n"), 1);
  const std::string file = rig.get("out.pbk");
  // 8010 bytes of header and one block of 72: the third write, the second block's, is the one that
  // failed.
  ASSERT_EQ(file.size(), 8082u);
  EXPECT_EQ(word(file, 8), 0x4000);
  EXPECT_EQ(word(file, 0), 0);
}

// The final header is not written at all, so not at the end of the file.
TEST(FailureFile, AFailedMoveBeforeTheFinalHeaderKeepsTheEmptyHeaderAndTheBlocks) {
  Rig rig({{kFileSeek, 2, kGeneralFailure}});
  ASSERT_EQ(rig.convert("a\nb\n"), 1);
  const std::string file = rig.get("out.pbk");
  ASSERT_EQ(file.size(), 8010u + 2 * 72);
  EXPECT_EQ(word(file, 8), 0x4000);
  EXPECT_EQ(word(file, 0), 0);
  EXPECT_EQ(rig.calls(kFileWrite).size(), 4u);  // the empty header, two blocks, the cut
}

// Before the empty header the file stands at its start anyway.
// The file stays as far as the last block reached it; the final header is
// not written.
TEST(FailureFile, AFailedCutKeepsTheEmptyHeaderAndTheBlocks) {
  Rig rig({{kFileWrite, 4, kWriteFault}});
  rig.put("in.txt", "a\nb\n");
  // The old file is longer than the new one, 8010 + 2 * 72 = 8154 bytes, so only the cut could
  // shorten it; after the cut fails it still has its 9000.
  rig.put("out.pbk", std::string(9000, 'E'));
  ASSERT_EQ(rig.run({"in.txt", "out", "y"}, "y"), 1);
  const std::string file = rig.get("out.pbk");
  ASSERT_EQ(file.size(), 9000u);
  EXPECT_EQ(word(file, 8), 0x4000);
  // The second move goes to the start for the final header, so a single move shows that the run
  // stopped before it.
  EXPECT_EQ(rig.calls(kFileSeek).size(), 1u);
}

TEST(FailureFile, TheFirstMoveToTheStartIsNotExamined) {
  Rig rig({{kFileSeek, 1, kGeneralFailure}});
  EXPECT_EQ(rig.convert("a\n"), 0);
  EXPECT_EQ(rig.out(), kStart + "." + converted(1));
  EXPECT_EQ(rig.get("out.pbk").size(), 8010u + 72);
  EXPECT_TRUE(is_sound(rig.checked()));
}

// A write fault on the final close does not count as a lost file, as a full disk there does: the
// run still reports its entries and exits with 0.
TEST(FailureFile, OtherStatusesOfTheFinalCloseAreIgnored) {
  Rig rig({{kFileClose, 2, kWriteFault}});
  EXPECT_EQ(rig.convert("a\n"), 0);
  EXPECT_EQ(rig.out(), kStart + "." + converted(1));
  EXPECT_TRUE(rig.exists("out.pbk"));
}

// Write 2 is the only block, and its fault alone would keep the file. The close of the output that
// follows then reports a full disk, which deletes it without a message of its own: the console
// shows the write fault only.
TEST(FailureFile, AFullDiskOnTheCloseAfterAFailureDeletesTheOutput) {
  Rig rig({{kFileWrite, 2, kWriteFault}, {kFileClose, 2, kDiskFull}});
  EXPECT_EQ(rig.convert("a\n"), 1);
  EXPECT_EQ(rig.out(), kStart + "." + failure(kWriteFault, kWriteFailed));
  EXPECT_FALSE(rig.exists("out.pbk"));
  EXPECT_EQ(rig.calls(kFileDelete).size(), 1u);
}

TEST(FailureFile, TheDeleteNamesTheOutputFile) {
  Rig rig({{kFileWrite, 1, kDiskFull}});
  ASSERT_EQ(rig.convert("a\n"), 1);
  const std::vector<Call> deletes = rig.calls(kFileDelete);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].args[1], 7);  // "out.pbk"
  EXPECT_EQ(deletes[0].args[2], 0);
}

// The parts on their own: a converter with only its input open.
class InputOnly : public ::testing::Test {
 protected:
  // The default argument lets GoogleTest build the fixture without arguments; the first read then
  // fails.
  explicit InputOnly(std::vector<halyard::FailRule> fails = {{kFileRead, 1, kReadFault}})
      : rig(std::move(fails)) {}
  void SetUp() override {
    rig.put("in.txt", "abc\n");
    // The order matters: the converter is built on the open binding, and the name goes into the
    // segment after the work area is allocated, to be opened from there. The 6 passed to FileOpen
    // is the length of in.txt.
    binding::Binding& b = rig.open_binding();
    c = std::make_unique<pbkconv::Converter>(b, console);
    ASSERT_EQ(pbkconv::allocate_work_area(*c), pbkconv::Flow::kOn);
    const std::string name = "in.txt";
    std::copy(name.begin(), name.end(), c->seg().at(c->input_name));
    ASSERT_EQ(binding::FileOpen(b, c->input_hb, c->input_name, 6, 0, 0), 0);
    // The open was made here and not by the converter, so its flag is set by hand.
    c->input_open = true;
  }
  Rig rig;
  host::FakeHost console;
  // Declared last and so destroyed first, while the rig's binding and the console it was built
  // with still exist.
  std::unique_ptr<pbkconv::Converter> c;
};

// No output file has been opened, so the failure closes one file and deletes none. The message
// goes to the console given to the converter, not to the rig's own.
TEST_F(InputOnly, AReadFailureClosesTheInputAlone) {
  EXPECT_EQ(pbkconv::read_entry(*c, pbkconv::Mode::kSingleLine), pbkconv::Flow::kFailed);
  EXPECT_FALSE(c->input_open);
  EXPECT_EQ(console.output(), failure(kReadFault, kReadFailed));
  const std::vector<Call> closes = rig.calls(kFileClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].args[0], c->input_hb);
  EXPECT_TRUE(rig.calls(kFileDelete).empty());
}

TEST_F(InputOnly, AZeroStatusIsNoFailure) {
  // SetUp has made calls already, so the count is compared with what it was before.
  const size_t before = rig.calls().size();
  EXPECT_EQ(pbkconv::report_failure(*c, protocol::kOk, pbkconv::kReadError), pbkconv::Flow::kOn);
  EXPECT_EQ(rig.calls().size(), before);
  EXPECT_EQ(console.output(), "");
  EXPECT_TRUE(c->input_open);
}

// The resident goes away at each call of a run in turn: the run ends at
// once with the not-loaded message, after what a whole run prints up to
// there, and calls nothing more.
struct LostCase {
  const char* what;
  std::vector<halyard::FailRule> fails;
  std::vector<std::string> args;
  std::string console;
};

class LostResident : public ::testing::TestWithParam<LostCase> {
 protected:
  // The whole run and each cut one start from the same files, so their outputs can be compared.
  // out.pbk is there so that a run naming out asks about overwriting.
  static void prepare(Rig& rig) {
    rig.put("in.txt", "a\n" + std::string(70, 'b') + "\n");
    rig.put("out.pbk", "earlier");
  }
};

TEST_P(LostResident, EndsTheRunWithTheNotLoadedMessageAtAnyCall) {
  const LostCase& c = GetParam();
  // A first run that keeps the resident gives the expected output and the number of calls. The
  // case's own failure rules apply to it too, so the later runs take the same path up to the loss.
  Rig whole(c.fails);
  prepare(whole);
  whole.run(c.args, c.console);
  const std::string whole_out = whole.out();
  const uint32_t calls = static_cast<uint32_t>(whole.calls().size());
  // Keeps a run that ended early from passing with a loop of few or no rounds.
  ASSERT_GT(calls, 10u) << c.what;
  for (uint32_t nth = 1; nth <= calls; ++nth) {
    Rig rig(c.fails);
    prepare(rig);
    rig.lose_resident_at(nth);
    EXPECT_EQ(rig.run(c.args, c.console), 1) << c.what << " " << nth;
    const std::string& out = rig.out();
    // Guards the subtraction below: with an output shorter than the message, size_t would wrap
    // around.
    ASSERT_GE(out.size(), kLost.size()) << c.what << " " << nth;
    const size_t before = out.size() - kLost.size();
    EXPECT_EQ(out.substr(before), kLost) << c.what << " " << nth;
    EXPECT_EQ(out.substr(0, before), whole_out.substr(0, before)) << c.what << " " << nth;
    // The lost call is counted as a far call but not recorded among the calls, so losing call 5
    // gives 5 and 4; a further call would make the first number larger.
    EXPECT_EQ(rig.far_calls(), nth) << c.what;
    EXPECT_EQ(rig.calls().size(), nth - 1) << c.what;
  }
}

// In the dialogue in.txt and out are lines, while the y after the first line end and the last y
// are single keys. A run to out needs a y for the overwrite question; new.pbk does not exist yet,
// so those runs get no input.
INSTANTIATE_TEST_SUITE_P(
    Runs, LostResident,
    ::testing::Values(
        LostCase{"a whole dialogue with an overwrite", {}, {}, "in.txt\nyout\ny"},
        LostCase{"a failed block write", {{kFileWrite, 3, kDiskFull}}, {"in.txt", "out", "n"}, "y"},
        LostCase{"a failed read", {{kFileRead, 4, kReadFault}}, {"in.txt", "new", "y"}, ""},
        LostCase{"a full disk on the final close",
                 {{kFileClose, 2, kDiskFull}},
                 {"in.txt", "new", "y"},
                 ""}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

}  // namespace
