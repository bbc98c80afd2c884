// ISOLDER.EXE under DOSBox: the end-to-end cases that hold on DOS, from the
// table the POSIX end-to-end test reads, in one DOSBox session.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "tests/dos/dosbox_suite.h"
#include "tests/isolder/e2e_cases.h"

namespace {

using isolder_e2e::Case;
using isolder_e2e::Kind;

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

class IsolderDos : public testing::Test {
 public:
  static void SetUpTestSuite() {
    suite_ = std::make_unique<dos_test::Suite>();
    for (const Case& c : isolder_e2e::kCases)
      if (isolder_e2e::holds_on(c.platform, isolder_e2e::Platform::kDos))
        indexes_.emplace_back(&c, suite_->add(dos_case(c)));
    ran_ = suite_->run(error_);
    std::cout << "ISOLDER suite: " << indexes_.size() << " cases in " << suite_->elapsed_ms()
              << " ms\n";
  }
  static void TearDownTestSuite() { suite_.reset(); }

 protected:
  static std::unique_ptr<dos_test::Suite> suite_;
  static std::vector<std::pair<const Case*, size_t>> indexes_;
  static bool ran_;
  static std::string error_;
};

std::unique_ptr<dos_test::Suite> IsolderDos::suite_;
std::vector<std::pair<const Case*, size_t>> IsolderDos::indexes_;
bool IsolderDos::ran_ = false;
std::string IsolderDos::error_;

TEST_F(IsolderDos, EveryCaseOfTheTable) {
  ASSERT_TRUE(ran_) << error_;
  for (const auto& [c, index] : indexes_) {
    SCOPED_TRACE(std::string(c->name));
    const dos_test::Outcome& o = suite_->outcome(index);
    EXPECT_EQ(o.status, c->status);
    EXPECT_EQ(o.output, "");
  }
}

}  // namespace
