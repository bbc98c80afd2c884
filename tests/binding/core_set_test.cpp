// The core set on its own: a program that carries only the core library,
// as the phone-book converter does, has every routine of the core set.
#include <gtest/gtest.h>

#include "binding/core_services.h"
#include "tests/binding/routine_cases.h"

namespace {

TEST(CoreSet, EveryCoreRoutinePassesItsNumberAndWordsWithoutTheMacroSet) {
  const std::vector<routine_test::RoutineCase> cases = routine_test::core_cases();
  EXPECT_EQ(cases.size(), 82u);
  routine_test::Recorder().check(cases);
}

}  // namespace
