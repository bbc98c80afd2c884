// Failed reads, writes and closes: the resident's text, the message, the
// output deleted on 203, the files closed, exit status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/core_services.h"
#include "pbkconv/converter.h"
#include "pbkconv/entries.h"
#include "tests/pbkconv/messages.h"
#include "tests/pbkconv/rig.h"

namespace {

using namespace pbkconv_test;

constexpr uint16_t kFileRead = 10;
constexpr uint16_t kFileWrite = 11;
constexpr uint16_t kFileClose = 14;
constexpr uint16_t kErrorText = 23;
constexpr uint16_t kFileDelete = 27;

const std::string kStart = converting("in.txt", "out", 'y');

// The service numbers of the calls from the nth call of service on.
std::vector<int> calls_from(Rig& rig, const halyard::FailRule& rule) {
  std::vector<int> numbers;
  uint32_t seen = 0;
  for (const Call& call : rig.calls()) {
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

INSTANTIATE_TEST_SUITE_P(
    Cases, Failure,
    ::testing::Values(FailureCase{"203 on a block write deletes first",
                                  {kFileWrite, 2, 203},
                                  ".Disk full  Error writing to output file\n",
                                  true,
                                  {kFileWrite, kFileDelete, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"another status keeps the file",
                                  {kFileWrite, 3, 29},
                                  "..Write fault  Error writing to output file\n",
                                  false,
                                  {kFileWrite, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"a status without a text of its own",
                                  {kFileWrite, 1, 77},
                                  "Error 77  Error writing to output file\n",
                                  false,
                                  {kFileWrite, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"203 on a read deletes the output too",
                                  {kFileRead, 3, 203},
                                  ".Disk full  Error reading input file\n",
                                  true,
                                  {kFileRead, kFileDelete, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"a read fault in the middle of a line",
                                  {kFileRead, 2, 30},
                                  "Read fault  Error reading input file\n",
                                  false,
                                  {kFileRead, kErrorText, kFileClose, kFileClose}},
                      FailureCase{"203 on the final close is a lost file",
                                  {kFileClose, 2, 203},
                                  ".." + converted(2) + "Disk full  Error writing to output file\n",
                                  true,
                                  {kFileClose, kFileDelete, kErrorText}}));

TEST(FailureFile, KeepsTheEmptyHeaderAndTheBlocksWrittenSoFar) {
  Rig rig({{kFileWrite, 3, 29}});
  ASSERT_EQ(rig.convert("a\nb\n"), 1);
  const std::string file = rig.get("out.pbk");
  ASSERT_EQ(file.size(), 8082u);
  EXPECT_EQ(word(file, 8), 0x4000);
  EXPECT_EQ(word(file, 0), 0);
}

TEST(FailureFile, OtherStatusesOfTheFinalCloseAreIgnored) {
  Rig rig({{kFileClose, 2, 29}});
  EXPECT_EQ(rig.convert("a\n"), 0);
  EXPECT_EQ(rig.out(), kStart + "." + converted(1));
  EXPECT_TRUE(rig.exists("out.pbk"));
}

TEST(FailureFile, A203OnTheCloseAfterAFailureDeletesTheOutput) {
  Rig rig({{kFileWrite, 2, 29}, {kFileClose, 2, 203}});
  EXPECT_EQ(rig.convert("a\n"), 1);
  EXPECT_EQ(rig.out(), kStart + ".Write fault  Error writing to output file\n");
  EXPECT_FALSE(rig.exists("out.pbk"));
  EXPECT_EQ(rig.calls(kFileDelete).size(), 1u);
}

TEST(FailureFile, TheDeleteNamesTheOutputFile) {
  Rig rig({{kFileWrite, 1, 203}});
  ASSERT_EQ(rig.convert("a\n"), 1);
  const std::vector<Call> deletes = rig.calls(kFileDelete);
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].args[1], 7);  // "out.pbk"
  EXPECT_EQ(deletes[0].args[2], 0);
}

// The parts on their own: a converter with only its input open.
class InputOnly : public ::testing::Test {
 protected:
  explicit InputOnly(std::vector<halyard::FailRule> fails = {{kFileRead, 1, 30}})
      : rig(std::move(fails)) {}
  void SetUp() override {
    rig.put("in.txt", "abc\n");
    binding::Binding& b = rig.open_binding();
    c = std::make_unique<pbkconv::Converter>(b, console);
    ASSERT_TRUE(pbkconv::allocate_work_area(*c));
    const std::string name = "in.txt";
    std::copy(name.begin(), name.end(), c->seg().at(c->input_name));
    ASSERT_EQ(binding::FileOpen(b, c->input_hb, c->input_name, 6, 0, 0), 0);
    c->input_open = true;
  }
  Rig rig;
  host::posix::FakeOs console;
  std::unique_ptr<pbkconv::Converter> c;
};

TEST_F(InputOnly, AReadFailureClosesTheInputAlone) {
  EXPECT_FALSE(pbkconv::read_entry(*c, pbkconv::Mode::kSingleLine));
  EXPECT_TRUE(c->ended);
  EXPECT_EQ(c->exit_status, 1);
  EXPECT_FALSE(c->input_open);
  EXPECT_EQ(console.output(), "Read fault  Error reading input file\n");
  const std::vector<Call> closes = rig.calls(kFileClose);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].args[0], c->input_hb);
  EXPECT_TRUE(rig.calls(kFileDelete).empty());
}

TEST_F(InputOnly, AZeroStatusIsNoFailure) {
  const size_t before = rig.calls().size();
  EXPECT_TRUE(pbkconv::report_failure(*c, 0, pbkconv::kReadError));
  EXPECT_EQ(rig.calls().size(), before);
  EXPECT_EQ(console.output(), "");
  EXPECT_FALSE(c->ended);
}

}  // namespace
