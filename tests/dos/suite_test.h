// A test fixture whose cases all run in one DOSBox session: SetUpTestSuite
// of the derived fixture makes the suite with new_suite(), adds its cases
// and ends with run_suite(); each test then reads the outcomes.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "tests/dos/dosbox_suite.h"

namespace dos_test {

template <typename Fixture>
class SuiteTest : public testing::Test {
 public:
  static void TearDownTestSuite() { suite_.reset(); }

 protected:
  static void new_suite(int timeout_seconds = 60) {
    suite_ = std::make_unique<Suite>(timeout_seconds);
  }
  static void run_suite(std::string_view label) {
    ran_ = suite_->run(error_);
    std::cout << label << ": " << suite_->size() << " cases in " << suite_->elapsed_ms() << " ms\n";
  }
  // A session that failed fails every test of the fixture, saying why.
  void SetUp() override { ASSERT_TRUE(ran_) << error_; }

  static inline std::unique_ptr<Suite> suite_;
  static inline bool ran_ = false;
  static inline std::string error_;
};

}  // namespace dos_test
