// The option rules that both residents share, read as typed (POSIX) and
// without regard to case (DOS).
#include <gtest/gtest.h>

#include "halyard/core/options.h"
#include "keys/posix/string_sink.h"

namespace {

using halyard::WordCase;

struct RuleCase {
  const char* text;
  bool exact;     // read as typed
  bool any_case;  // read without regard to case
  uint16_t service;
};

TEST(CoreOptions, FailRuleServicesReadInEitherCase) {
  const RuleCase cases[] = {
      {"FileWrite:1:5", true, true, 11},
      {"filewrite:1:5", false, true, 11},
      {"FILEWRITE:1:5", false, true, 11},
      {"Service7:1:5", true, true, 7},
      {"SERVICE7:1:5", false, true, 7},
      {"7:1:5", true, true, 7},
      // A named service is not reached by its number behind the prefix,
      // nor an unnamed one by a number the views never write.
      {"Service11:1:5", false, false, 0},
      {"service11:1:5", false, false, 0},
      {"Service07:1:5", false, false, 0},
      {"Service:1:5", false, false, 0},
      {"Service65536:1:5", false, false, 0},
  };
  for (const RuleCase& c : cases) {
    for (WordCase word_case : {WordCase::kExact, WordCase::kAnyCase}) {
      const bool ok = word_case == WordCase::kExact ? c.exact : c.any_case;
      halyard::FailRule rule{99, 99, 99};
      EXPECT_EQ(halyard::parse_fail_rule(c.text, word_case, rule), ok) << c.text;
      EXPECT_EQ(rule.service, ok ? c.service : 99) << c.text;
    }
  }
}

TEST(CoreOptions, AWrittenRuleReadsBackAsTheSameRule) {
  for (const char* text : {"FileWrite:3:203", "Service7:4294967295:65535", "MacroLoadNotice:1:0"}) {
    halyard::FailRule rule;
    ASSERT_TRUE(halyard::parse_fail_rule(text, WordCase::kExact, rule)) << text;
    keys::StringSink out;
    halyard::write_fail_rule(out, rule);
    EXPECT_EQ(out.text(), text);
  }
}

TEST(CoreOptions, NumbersAreTenDigitsAtMostAndNoMoreThanTheBound) {
  struct Case {
    const char* text;
    uint32_t max;
    bool ok;
    uint32_t value;
  };
  const Case cases[] = {
      {"0", 5, true, 0},
      {"5", 5, true, 5},
      {"6", 5, false, 0},
      {"4294967295", 0xFFFFFFFF, true, 4294967295u},
      {"4294967296", 0xFFFFFFFF, false, 0},
      {"00000000001", 0xFFFFFFFF, false, 0},
      {"", 5, false, 0},
      {"1x", 5, false, 0},
      {"-1", 5, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 77;
    EXPECT_EQ(halyard::parse_number(c.text, c.max, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 77u) << c.text;
  }
}

TEST(CoreOptions, AStoreHoldsNoMoreRoomThanItsSlotsCanTake) {
  EXPECT_EQ(halyard::store_room(100), 100u);
  EXPECT_EQ(halyard::store_room(0xFFFFFFFF), halyard::MacroStore::kLargestUse);
}

}  // namespace
