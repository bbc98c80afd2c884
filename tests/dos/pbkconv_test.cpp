// PBKCONV.EXE under DOSBox: the cases of the POSIX end-to-end table that
// need no resident, in one DOSBox session.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/dos/command_line.h"
#include "tests/dos/dosbox_suite.h"
#include "tests/pbkconv/e2e_cases.h"

namespace {

TEST(PbkconvDos, WithoutAResident) {
  const std::vector<pbkconv_e2e::Case> cases = pbkconv_e2e::without_resident();
  dos_test::Suite suite;
  for (const pbkconv_e2e::Case& c : cases) {
    dos_test::Case run{dos_test::command_line("PBKCONV", c.argc, c.args),
                       dos_test::dos_text(c.input)};
    run.files[std::string(pbkconv_e2e::kInputFile)] = dos_test::dos_text(pbkconv_e2e::kInputText);
    suite.add(run);
  }
  std::string error;
  ASSERT_TRUE(suite.run(error)) << error;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].name));
    EXPECT_EQ(suite.outcome(i).status, cases[i].status);
    EXPECT_EQ(suite.outcome(i).text(), cases[i].out);
    EXPECT_FALSE(
        std::filesystem::exists(suite.dir(i) + "/" + std::string(pbkconv_e2e::kOutputFile)));
    EXPECT_FALSE(std::filesystem::exists(suite.dir(i) + "/OUT.PBK"));
  }
}

}  // namespace
