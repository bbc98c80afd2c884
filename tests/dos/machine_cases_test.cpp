// The table of macro cases that the fake terminal runs, under DOSBox
// against HALYARD.EXE: KEYSTOW.EXE loads each case's macros, RAWCALL.EXE
// asks for its MacroRuns, and KEYLOG.EXE, reading through int 16h and
// echoing what it reads as the table's program does, puts the user's keys
// into the BIOS buffer once the machine has settled and shows the screen's
// rows where the table looks at them. One DOSBox session for the table.
#include "tests/machine/machine_cases.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "keys/key_codes.h"
#include "tests/dos/suite_test.h"

namespace {

using machine_cases::Case;

// What the program must read of a key word: the BIOS word, the scan code
// of the key that makes a character above it.
uint16_t bios_word(uint16_t key) {
  if (key > 0xFF) return key;
  return static_cast<uint16_t>(keys::scan_code_for_char(static_cast<uint8_t>(key)) << 8 | key);
}

std::vector<uint16_t> words(const machine_cases::Keys& keys) {
  std::vector<uint16_t> list;
  for (uint16_t k : keys) {
    if (k == machine_cases::kEnd) break;
    list.push_back(k);
  }
  return list;
}

std::string hex(uint16_t word) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", word);
  return text;
}

// DOS text: a lone LF becomes CR LF.
std::string dos_text(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The rows the table looks at before key `before`, as KEYLOG steps.
std::string screen_steps(const Case& c, int before) {
  std::string steps;
  for (const machine_cases::ScreenLine& line : c.screen)
    if (line.text != nullptr && line.before == before)
      steps += "S " + std::to_string(line.row) + " " + std::to_string(line.row) + "\n";
  return steps;
}

// KEYLOG's scripts for a case: one per stretch of the user's keys between
// loads, which KEYSTOW makes between them.
std::vector<std::string> scripts(const Case& c) {
  const std::string settle = "W " + std::to_string(c.ticks >= 0 ? c.ticks + 3 : 2) + "\n";
  std::vector<std::string> list(1, "E\n");
  const std::vector<uint16_t> user = words(c.user);
  for (size_t i = 0; i < user.size(); ++i) {
    list.back() += settle + screen_steps(c, static_cast<int>(i));
    if (user[i] == machine_cases::kLoad) {
      list.emplace_back("E\n");
    } else if (user[i] == machine_cases::kStop) {
      list.back() += "B\n";
    } else {
      list.back() += "U " + hex(bios_word(user[i])) + "\n";
    }
  }
  list.back() += settle + screen_steps(c, -1);
  return list;
}

struct Read {
  std::vector<std::string> keys;
  std::vector<std::string> rows;  // in the order they were shown
};

Read read_log(const std::string& text, Read into) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("k ", 0) == 0) into.keys.push_back(line.substr(2));
    if (line.rfind("s ", 0) == 0) {
      const size_t bar = line.find('|');
      into.rows.push_back(line.substr(bar + 1, line.size() - bar - 2));
    }
  }
  return into;
}

class DosMachineTable : public dos_test::SuiteTest<DosMachineTable>,
                        public testing::WithParamInterface<Case> {
 public:
  static void SetUpTestSuite() {
    suite_ = std::make_unique<dos_test::Suite>(240);
    suite_->add({"HALYARD"});
    for (const Case& c : machine_cases::kCases) {
      const std::map<std::string, std::string> macros = {{"MAIN.KSM", dos_text(c.macros)}};
      suite_->add({"KEYSTOW", "", macros});
      suite_->add({"KEYLOG PREP.TXT", "", {{"PREP.TXT", c.columns == 40 ? "M 1\r\n" : "M 3\r\n"}}});
      for (const char* slot = c.runs; *slot != '\0'; ++slot)
        suite_->add({std::string("RAWCALL RUN ") + *slot});
      std::vector<size_t>& logs = logs_[c.name];
      const std::vector<std::string> parts = scripts(c);
      for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) suite_->add({"KEYSTOW", "", macros});
        logs.push_back(suite_->add({"KEYLOG S.TXT", "", {{"S.TXT", dos_text(parts[i])}}}));
      }
    }
    run_suite("DosMachineTable");
  }

 protected:
  static inline std::map<std::string, std::vector<size_t>> logs_;
};

TEST_P(DosMachineTable, ProgramReceivesAndScreenShows) {
  const Case& c = GetParam();
  Read read;
  for (size_t at : logs_[c.name]) {
    EXPECT_EQ(suite_->outcome(at).status, 0);
    read = read_log(suite_->outcome(at).text(), read);
  }
  std::vector<std::string> expected;
  for (uint16_t key : words(c.program)) expected.push_back(hex(bios_word(key)));
  EXPECT_EQ(read.keys, expected);
  // The rows come in the order of the user's keys, the last ones at the end.
  size_t next = 0;
  const std::vector<uint16_t> user = words(c.user);
  for (int before = 0; before <= static_cast<int>(user.size()); ++before) {
    const int point = before == static_cast<int>(user.size()) ? -1 : before;
    for (const machine_cases::ScreenLine& line : c.screen) {
      if (line.text == nullptr || line.before != point) continue;
      ASSERT_LT(next, read.rows.size()) << "row " << line.row << " never shown";
      const std::string& row = read.rows[next++];
      const std::string text = line.text;
      EXPECT_EQ(row.substr(static_cast<size_t>(line.column), text.size()), text)
          << "row " << line.row << " before key " << point;
    }
  }
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, DosMachineTable, testing::ValuesIn(machine_cases::kCases),
                         case_name);

}  // namespace
