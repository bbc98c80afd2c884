// The routines of the macro set, as routine_cases.h gives the core set's.
#pragma once

#include <vector>

#include "binding/macro_services.h"
#include "tests/binding/routine_cases.h"

namespace routine_test {

inline std::vector<RoutineCase> macro_cases() {
  std::vector<RoutineCase> cases = {
      ROUTINE_TEST_NAMED(72, MacroGetDescription, "wnos"),  // slot, near buffer, far word
      ROUTINE_TEST_NAMED(73, MacroSetDescription, "wnw"),   // slot, near description, key
      ROUTINE_TEST_NAMED(75, MacroSetBody, "wnc"),          // slot, near data, length
      ROUTINE_TEST_NAMED(78, MacroRun, "w"),                // slot
      ROUTINE_TEST_NAMED(81, KeyCharForScan, "w"),          // scan code
      ROUTINE_TEST_NAMED(82, KeyCodeFor, "w"),              // character or key
      ROUTINE_TEST_NAMED(117, MacroLoadNotice, ""),
  };
  const std::vector<RoutineCase> unnamed = {HALYARD_UNNAMED_MACRO_SERVICES(ROUTINE_TEST_UNNAMED)};
  cases.insert(cases.end(), unnamed.begin(), unnamed.end());
  return cases;
}

}  // namespace routine_test
