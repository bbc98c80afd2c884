// The resident core's MacroRun and store changes reaching a machine through
// CoreLink, as a platform wires them.
#include "halyard/machine/core_link.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "drive.h"
#include "fake_terminal.h"
#include "halyard/core/core.h"
#include "keys/compiled_form.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/halyard/no_files.h"
#include "tests/keys/body_builder.h"

namespace machine::testing {
namespace {

using keys::testing::Body;

using NoFiles = halyard::testing::NoFiles;

// Ignores the service calls and keeps the slot number of each run, so a test can tell a run that
// was asked for from one that has typed something.
class NoLog final : public halyard::ServiceLog {
 public:
  void record_call(uint16_t, std::span<const uint16_t>) override {}
  void record_run(int slot, const halyard::MacroStore&) override { runs.push_back(slot); }
  std::vector<int> runs;
};

// The client's segment registers hold this paragraph. Within the segment, arguments lie just above
// kStack and data at kData, far enough apart that the small bodies used here cannot overwrite
// arguments.
constexpr uint16_t kParagraph = 0x1234;
constexpr uint16_t kStack = 0x8000;
constexpr uint16_t kData = 0x100;

class Wired : public ::testing::Test {
 protected:
  // Makes a service call as a client would: argument words two bytes apart on the stack, the
  // service number in BX, the status back in AX.
  uint16_t call(halyard::Client& client, uint16_t number, std::vector<uint16_t> args) {
    for (size_t i = 0; i < args.size(); ++i)
      segment_.set_word(static_cast<uint16_t>(kStack + protocol::kFirstArgumentOffset + 2 * i),
                        args[i]);
    binding::Registers regs;
    regs.bx = number;
    regs.ds = regs.es = regs.ss = kParagraph;
    regs.sp = kStack;
    EXPECT_EQ(core_.dispatch(client, regs, segment_), halyard::Outcome::kAnswered);
    return regs.ax;
  }
  // A slot's key and body, stored by a client as KEYSTOW stores them.
  void store(halyard::Client& client, uint16_t slot, uint16_t key, const Body& body) {
    // Both calls point at kData, so the bytes of the body also stand in for the description, which
    // these tests never look at.
    segment_.write(kData, body.bytes);
    EXPECT_EQ(call(client, protocol::kMacroSetDescription, {slot, kData, key}), protocol::kOk);
    EXPECT_EQ(call(client, protocol::kMacroSetBody,
                   {slot, kData, static_cast<uint16_t>(body.bytes.size())}),
              protocol::kOk);
  }

  // The members refer to one another and are built in the order declared: bytes before arena,
  // arena before store, store before machine, machine before link, link before core. Moving one
  // above what it uses would hand out a reference to an object not yet built.
  std::array<uint8_t, protocol::kSegmentSize> bytes_{};
  halyard::MappedSegment segment_{bytes_.data(), kParagraph};
  std::array<uint8_t, 1024> arena_bytes_{};
  halyard::BufferArena arena_{arena_bytes_};
  halyard::MacroStore store_{arena_};
  FakeTerminal terminal_;
  RecordingLog run_log_;
  Machine machine_{store_, terminal_, run_log_};
  CoreLink link_{machine_};
  NoFiles files_;
  NoLog log_;
  halyard::ResidentCore core_{
      halyard::CoreParts{store_, nullptr, files_, log_, {}, false, nullptr, &link_}};
  Driver driver_{machine_, terminal_};
};

TEST_F(Wired, MacroRunStartsOnceItsClientHasEnded) {
  halyard::Client keystow = core_.open_client(), keyplay = core_.open_client();
  store(keystow, 0, 'q', Body().w('a').w('b'));
  EXPECT_EQ(call(keyplay, protocol::kMacroRun, {0}), protocol::kOk);
  EXPECT_EQ(log_.runs, std::vector<int>{0});
  EXPECT_EQ(driver_.settle(), Settled::kIdle);
  // The run is already logged, but nothing is typed while the client that asked for it is still
  // open. Releasing keyplay is what lets it start; keystow stays open throughout and does not hold
  // it up.
  EXPECT_TRUE(terminal_.received.empty());
  core_.release(keyplay);
  EXPECT_EQ(driver_.settle(), Settled::kIdle);
  EXPECT_EQ(terminal_.received, (std::vector<uint16_t>{'a', 'b'}));
}

TEST_F(Wired, LoadingTheStoreEndsTheRunAndEmptiesTheVariables) {
  halyard::Client keystow = core_.open_client();
  // Sets variable 2 to "hi", types 'a' and then waits for a key, which leaves the run halfway with
  // 'b' still to come.
  store(keystow, 0, 'q', Body().w(keys::kLet).w(2).z("hi").w('a').w(keys::kCharIn).w('b'));
  store(keystow, 1, 'r', Body().w(keys::kType).w(2));
  driver_.press('q');
  EXPECT_EQ(driver_.settle(), Settled::kForUser);
  EXPECT_EQ(machine_.variable(2).length, 2);
  // Slot 5 has no part in the run, yet storing into it ends the run and clears the variables.
  store(keystow, 5, 's', Body().w('z'));
  EXPECT_FALSE(machine_.running());
  EXPECT_EQ(machine_.variable(2).length, 0);
  driver_.press('r');
  EXPECT_EQ(driver_.settle(), Settled::kIdle);
  // The macro on 'r' types variable 2, now empty, so it adds nothing. The missing 'b' shows that
  // 'r' did not resume the ended run.
  EXPECT_EQ(terminal_.received, std::vector<uint16_t>{'a'});
}

}  // namespace
}  // namespace machine::testing
