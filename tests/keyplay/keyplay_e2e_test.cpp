// KEYPLAY against a real resident whose store a test client has filled.
#include <gtest/gtest.h>

#include <string>

#include "tests/keyplay/e2e_cases.h"
#include "tests/support/e2e.h"

namespace {

using e2e::PrivateResident;

// Fills slots 0, 5 and 6 over the client protocol instead of through KEYSTOW, and a failed ASSERT
// in SetUp keeps the test body from running.
struct KeyplayE2e : ::testing::Test {
  PrivateResident r;
  void SetUp() override {
    e2e::RunResult loaded =
        r.run({e2e::bin("halyard_test_client"), "find", "enter", "desc:0:65:  Say Hello",
               "body:0:48006500", "desc:5:66:Say  Hello", "body:5:4100", "desc:6:67:say hello",
               "body:6:4200", "leave"});
    ASSERT_EQ(loaded.status, 0);
  }
  e2e::RunResult play(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {e2e::bin("keyplay")};
    argv.insert(argv.end(), args.begin(), args.end());
    return r.run(argv);
  }
};

// The cases shared with the DOS tests: a fresh resident each, its store
// loaded by keystow.
TEST(KeyplayWithAResident, EveryCaseOfTheSharedTable) {
  // Each round declares its own resident and directory, so bodies played by one case can't show up
  // in the next.
  for (const keyplay_e2e::ResidentCase& c : keyplay_e2e::kWithResident) {
    SCOPED_TRACE(std::string(c.run.name));
    PrivateResident r;
    e2e::TempDir dir;
    dir.write("MAIN.ksm", std::string(keyplay_e2e::kStoreFile));
    // KEYSTOW gets no argument here, so the directory it starts in is what leads it to MAIN.ksm.
    ASSERT_EQ(r.run({e2e::bin("keystow")}, {.cwd = dir.path()}).status, 0);
    std::vector<std::string> argv = {e2e::bin("keyplay")};
    for (size_t i = 0; i < c.run.argc; ++i) argv.emplace_back(c.run.args[i]);
    const e2e::RunResult out = r.run(argv);
    EXPECT_EQ(out.status, c.run.status);
    EXPECT_EQ(out.out, c.run.out);
    // Asks the resident itself what ran: "0 48006500" is slot 0 with the words 0x0048 and 0x0065,
    // "He", low byte first. A failed search must leave this output empty.
    EXPECT_EQ(r.halyard({"played", "--hex"}).out, c.played);
  }
}

TEST_F(KeyplayE2e, UsageAndMissingResident) {
  e2e::RunResult two = play({"Say", "Hello"});
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.out, "Usage: KEYPLAY \"description\".\n");
  e2e::RunResult none = play({});
  EXPECT_EQ(none.status, 2);
  // Both usage checks come before the stop, so they show that a wrong count gives status 2 even
  // with a resident running.
  r.stop();
  e2e::RunResult gone = play({"Say Hello"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.out, "Halyard must be loaded.\n");
}

TEST(KeyplayWithoutAResident, UsageComesFirstThenTheMissingResident) {
  e2e::TempDir nowhere;
  for (const keyplay_e2e::Case& c : keyplay_e2e::kWithoutResident) {
    SCOPED_TRACE(std::string(c.name));
    std::vector<std::string> argv = {e2e::bin("keyplay")};
    for (size_t i = 0; i < c.argc; ++i) argv.emplace_back(c.args[i]);
    // Nothing creates the path "none" in the fresh directory, so the program is pointed at a place
    // where no resident answers.
    const e2e::RunResult r = e2e::run(argv, {.env = {{"HALYARD_DIR", nowhere.file("none")}}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
}

}  // namespace
