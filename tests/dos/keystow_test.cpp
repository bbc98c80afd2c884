// KEYSTOW.EXE under DOSBox: the cases of the POSIX end-to-end table that
// need no resident, in one DOSBox session.
#include <gtest/gtest.h>

#include <string>

#include "tests/dos/command_line.h"
#include "tests/dos/dosbox_suite.h"
#include "tests/keystow/e2e_cases.h"

namespace {

TEST(KeystowDos, WithoutAResident) {
  dos_test::Suite suite;
  for (const keystow_e2e::Case& c : keystow_e2e::kWithoutResident)
    suite.add({dos_test::command_line("KEYSTOW", c.argc, c.args)});
  std::string error;
  ASSERT_TRUE(suite.run(error)) << error;
  for (size_t i = 0; i < keystow_e2e::kWithoutResident.size(); ++i) {
    const keystow_e2e::Case& c = keystow_e2e::kWithoutResident[i];
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(suite.outcome(i).status, c.status);
    EXPECT_EQ(suite.outcome(i).text(), c.out);
  }
}

}  // namespace
