// The table of macro cases as DOS programs run it: for each case, the
// commands (KEYSTOW.EXE loads, RAWCALL.EXE asks for the MacroRuns, KEYLOG.EXE
// reads through int 16h and presses the user's keys once the machine has
// settled), the files they read, and the check of what KEYLOG wrote. The
// DOSBox and FreeDOS suites both run it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/machine/machine_cases.h"

namespace dos_test {

struct PlanStep {
  std::string command;
  std::map<std::string, std::string> files;  // 8.3 names, DOS text
  bool log = false;                          // KEYLOG's steps: its output is checked
};

// The steps of a case whose files lie in `folder` ("" for the current
// directory, else a DOS path ending in "\\").
std::vector<PlanStep> plan_of(const machine_cases::Case& c, const std::string& folder);

// Checks what the case's KEYLOG steps wrote, in order, against the table.
void check_case(const machine_cases::Case& c, const std::vector<std::string>& logs);

}  // namespace dos_test
