#include "tests/dos/machine_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "keys/key_codes.h"

namespace dos_test {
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

}  // namespace

std::vector<PlanStep> plan_of(const Case& c, const std::string& folder) {
  const std::map<std::string, std::string> macros = {{"MAIN.KSM", dos_text(c.macros)}};
  std::vector<PlanStep> steps;
  steps.push_back({"KEYSTOW " + folder + "MAIN", macros});
  steps.push_back(
      {"KEYLOG " + folder + "PREP.TXT", {{"PREP.TXT", c.columns == 40 ? "M 1\r\n" : "M 3\r\n"}}});
  for (const char* slot = c.runs; *slot != '\0'; ++slot)
    steps.push_back({std::string("RAWCALL RUN ") + *slot, {}});
  const std::vector<std::string> parts = scripts(c);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) steps.push_back({"KEYSTOW " + folder + "MAIN", macros});
    const std::string name = std::string("S") + static_cast<char>('A' + i) + ".TXT";
    steps.push_back({"KEYLOG " + folder + name, {{name, dos_text(parts[i])}}, true});
  }
  return steps;
}

void check_case(const Case& c, const std::vector<std::string>& logs) {
  Read read;
  for (const std::string& log : logs) read = read_log(log, read);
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

}  // namespace dos_test
