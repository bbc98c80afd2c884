// The binding on real memory under DOSBox, through BINDTEST.EXE: signature
// blocks planted below its code segment, stand-in dispatchers of its own
// behind them, and one call through the assembly gate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/dos/suite_test.h"

namespace {

struct BindCase {
  const char* label;
  const char* command;
  std::string output;
};

// The list is built once, on first use, and its order matters: a case's place here is also its
// index in the suite.
const std::vector<BindCase>& bind_cases() {
  // BINDTEST prints values as four hex digits and a yes as 0001. In the DECOY case the position
  // 0x00030004 is passed low word first, hence argument=0004 before argument=0003.
  static const std::vector<BindCase> cases = {
      {"NoResidentClearsTheOffsetKeepsTheSegmentAndIsNotSearchedAgain", "BINDTEST ABSENT",
       "find=0000\noffset=0000\nsegment=5678\nagain=0000\n"},
      {"DecoyAboveTheRealBlockIsPassedOverAndTheGateLaysOutTheFrame", "BINDTEST DECOY",
       "find=0001\nentry a=0001\nagain=0001\nax=BEEF\ndx=1234\ndirection clear=0001\n"
       "bx=000C\nes is ds=0001\nss is ds=0001\nreturn is continuation=0001\n"
       "return segment is cs=0001\nsave area holds the return=0001\n"
       "argument=0100\nargument=0002\nargument=0004\nargument=0003\n"},
      {"PresetEntrySegmentIsKept", "BINDTEST PRESET",
       "find=0001\nentry b=0001\nax=B0B0\ndx=0B0B\ndirection clear=0001\n"},
      {"TheCodeSegmentIsExaminedFirst", "BINDTEST TOP", "find=0001\nentry b=0001\n"},
      {"NothingAboveTheCodeSegmentIsExamined", "BINDTEST ABOVE", "find=0001\nentry b=0000\n"},
  };
  return cases;
}

class DosBinding : public dos_test::SuiteTest<DosBinding> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    // Adding in list order makes the returned index equal to the list position, which EveryCase
    // relies on.
    for (const BindCase& c : bind_cases()) suite_->add({c.command});
    run_suite("Binding suite");
  }
};

TEST_F(DosBinding, EveryCase) {
  for (size_t i = 0; i < bind_cases().size(); ++i) {
    SCOPED_TRACE(bind_cases()[i].label);
    const dos_test::Outcome& o = suite_->outcome(i);
    // BINDTEST ends with 2 for a word it does not know, so 0 also shows that the command was
    // recognised.
    EXPECT_EQ(o.status, 0);
    // text() has already turned CR LF into LF, so the expected strings use plain line feeds.
    EXPECT_EQ(o.text(), bind_cases()[i].output);
  }
}

}  // namespace
