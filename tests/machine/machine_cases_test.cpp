// The table of cases against the fake terminal.
#include "machine_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive.h"
#include "fake_terminal.h"
#include "store_fixture.h"

namespace machine::testing {
namespace {

using machine_cases::Case;
using machine_cases::kEnd;

std::vector<uint16_t> words(const machine_cases::Keys& keys) {
  std::vector<uint16_t> list;
  for (uint16_t k : keys) {
    // Entries after the mark are zeros that pad the array, not keys.
    if (k == kEnd) break;
    list.push_back(k);
  }
  return list;
}

// Received and expected keys are compared in this form so that a failure prints readable words. A
// word takes a space and four digits, six bytes with the terminator, which fits the buffer of
// eight.
std::string hex(const std::vector<uint16_t>& keys) {
  std::string text;
  char word[8];
  for (uint16_t k : keys) {
    std::snprintf(word, sizeof word, " %04X", k);
    text += word;
  }
  return text;
}

void check_screen(const Case& c, const FakeTerminal& terminal, int before) {
  for (const machine_cases::ScreenLine& line : c.screen) {
    if (line.text == nullptr || line.before != before) continue;
    const std::string row = terminal.row_text(line.row);
    const std::string expected = line.text;
    EXPECT_EQ(row.substr(static_cast<size_t>(line.column), expected.size()), expected)
        << "row " << line.row << " before key " << before;
  }
}

class Cases : public ::testing::TestWithParam<Case> {};

TEST_P(Cases, ProgramReceivesAndScreenShows) {
  const Case& c = GetParam();
  TestStore store;
  store.load(c.macros);
  FakeTerminal terminal(c.columns);
  RecordingLog log;
  Machine machine(store.store(), terminal, log);
  Driver driver(machine, terminal);
  for (const char* slot = c.runs; *slot != '\0'; ++slot) machine.request_run(*slot - '0', 0);
  const std::vector<uint16_t> user = words(c.user);
  for (size_t i = 0; i < user.size(); ++i) {
    // The result is ignored because a case may be busy here: the endless loop has to use up its
    // steps before the stop key arrives.
    driver.settle();
    EXPECT_EQ(machine.box_open(), terminal.box_open()) << "before key " << i;
    check_screen(c, terminal, static_cast<int>(i));
    if (user[i] == machine_cases::kLoad) {
      // The file would be the same, so the store keeps its slots and only the machine is told.
      // That call alone must end the run and empty the variables.
      machine.store_changing();
    } else if (user[i] == machine_cases::kStop) {
      machine.stop();
    } else {
      driver.press(user[i]);
    }
  }
  EXPECT_EQ(driver.settle(), Settled::kIdle);
  check_screen(c, terminal, -1);
  EXPECT_EQ(hex(terminal.received), hex(words(c.program)));
  EXPECT_FALSE(terminal.box_open());
  EXPECT_EQ(terminal.fault, nullptr) << terminal.fault;
  if (c.ticks >= 0) {
    EXPECT_EQ(terminal.clock, static_cast<uint32_t>(c.ticks));
  }
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, and wants each
// name once.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, Cases, ::testing::ValuesIn(machine_cases::kCases), case_name);

}  // namespace
}  // namespace machine::testing
