// ISOLDER.EXE under DOSBox: the end-to-end cases that hold on DOS, from the
// table the POSIX end-to-end test reads, in one DOSBox session.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/dos/suite_test.h"
#include "tests/isolder/e2e_cases.h"

namespace {

using isolder_e2e::Case;
using isolder_e2e::Kind;

// Each table case that holds on DOS becomes one run in a shared session: dos_case builds its
// command line, files, directories and stamps, SetUpTestSuite queues the runs and starts the
// session, and the single test checks the outcomes. source() reads the file as binary, so its line
// ends reach the DOS directory unchanged.
std::string source(std::string_view relative) {
  std::ifstream in(std::string(HALYARD_SOURCE_DIR) + "/" + std::string(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

dos_test::Case dos_case(const Case& c) {
  dos_test::Case run;
  run.command = "ISOLDER";
  for (size_t i = 0; i < c.argc; ++i) run.command += " " + std::string(c.args[i]);
  for (const isolder_e2e::File& f : c.files) {
    if (f.name.empty()) continue;
    const std::string name(f.name);
    if (f.kind == Kind::kDirectory)
      run.directories.push_back(name);
    else
      run.files[name] = f.kind == Kind::kSource ? source(f.source) : "text\r\n";
    run.stamps[name] = f.stamp;
  }
  return run;
}

class IsolderDos : public dos_test::SuiteTest<IsolderDos> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    for (const Case& c : isolder_e2e::kCases)
      if (isolder_e2e::holds_on(c.platform, isolder_e2e::Platform::kDos))
        indexes_.emplace_back(&c, suite_->add(dos_case(c)));
    run_suite("ISOLDER suite");
  }

 protected:
  // Pairs each case with its suite index, because cases left out for DOS make table position and
  // suite index differ.
  static inline std::vector<std::pair<const Case*, size_t>> indexes_;
};

TEST_F(IsolderDos, EveryCaseOfTheTable) {
  for (const auto& [c, index] : indexes_) {
    SCOPED_TRACE(std::string(c->name));
    const dos_test::Outcome& o = suite_->outcome(index);
    EXPECT_EQ(o.status, c->status);
    // Compares the raw output, not text(), so even a lone line end fails the case.
    EXPECT_EQ(o.output, "");
  }
}

}  // namespace
