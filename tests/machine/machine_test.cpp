// What the machine does that the table of cases cannot show: bodies cut
// short, the queue of runs, clients that have not ended, bounded steps.
#include "halyard/machine/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drive.h"
#include "fake_terminal.h"
#include "keys/compiled_form.h"
#include "store_fixture.h"
#include "tests/keys/body_builder.h"

namespace machine::testing {
namespace {

using keys::testing::Body;
using keys::testing::F;

// The order of the members matters, since they are built in the order of declaration: the machine
// is given the store, the terminal and the log, and the driver refers to the machine and the
// terminal. Destruction runs the other way, so nothing is left referring to a member already gone.
struct Rig {
  explicit Rig(size_t queue_cap = 16, Options options = {})
      : terminal(80, 25, queue_cap),
        machine(store.store(), terminal, log, options),
        driver(machine, terminal) {}
  TestStore store;
  FakeTerminal terminal;
  RecordingLog log;
  Machine machine;
  Driver driver;
};

// Every statement, whole, with the keys it makes the program receive
// when a user presses 'u' (and Enter) for it.
struct Statement {
  const char* name;
  Body bytes;
};

// IF and GOSUB name the key that the cut test gives to its second slot. If a shortened one were
// carried out, that slot's 't' would show up among the received keys.
std::vector<Statement> statements() {
  return {
      {"MENU", Body().w(keys::kMenu).w('m').w('n').w(keys::kMenuEnd)},
      {"TEXT", Body().w(keys::kText).w(1).w(2).w(4).s("ab\r\n").w(keys::kTextEnd)},
      {"IF screen", Body().w(keys::kIf).w(0).w(0).z("ab").w(F(3))},
      {"IF variable", Body().w(keys::kIf).w(keys::kVariableMark).w(1).z("ab").w(F(3))},
      {"LET", Body().w(keys::kLet).w(2).z("abc")},
      {"INPUT", Body().w(keys::kInput).z("Say").w(3)},
      {"GOSUB", Body().w(keys::kGosub).w(0).w(1).w(keys::kVariableMark).w(F(3))},
      {"TYPE", Body().w(keys::kType).w(0)},
  };
}

// The 'x' in front proves that the run reached the statement. After it the run must simply end: no
// key typed, no box opened and no wait for the user.
TEST(Machine, BodyCutInsideAStatementEndsTheRunQuietly) {
  for (const Statement& s : statements()) {
    const std::vector<uint8_t>& whole = s.bytes.bytes;
    // At least two bytes of the statement are kept and at least one is missing. Going up by single
    // bytes also tries the cuts that fall in the middle of a word.
    for (size_t cut = 2; cut < whole.size(); ++cut) {
      Rig rig;
      std::vector<uint8_t> body = Body().w('x').bytes;
      body.insert(body.end(), whole.begin(), whole.begin() + static_cast<long>(cut));
      rig.store.set(0, "Cut", F(2), body);
      rig.store.set(1, "Target", F(3), Body().w('t').bytes);
      rig.machine.request_run(0, 0);
      EXPECT_EQ(rig.driver.settle(), Settled::kIdle) << s.name << " cut at " << cut;
      EXPECT_EQ(rig.terminal.received, std::vector<uint16_t>{'x'}) << s.name << " cut at " << cut;
      EXPECT_EQ(rig.terminal.boxes_opened, 0) << s.name << " cut at " << cut;
    }
  }
}

TEST(Machine, WordsThatAreNoItemAreSkipped) {
  Rig rig;
  // The marks that close TEXT and MENU stand here without their statement. The 'b' after the odd
  // words shows that the run goes on past them instead of stopping.
  rig.store.set(
      0, "Odd", F(2),
      Body().w('a').w(keys::kTextEnd).w(keys::kMenuEnd).w(0xF100).w(0x1234).w('b').b(7).bytes);
  rig.machine.request_run(0, 0);
  EXPECT_EQ(rig.driver.settle(), Settled::kIdle);
  EXPECT_EQ(rig.terminal.received, (std::vector<uint16_t>{'a', 'b'}));
}

TEST(Machine, MenuShadesTheSelectedRowOnly) {
  Rig rig;
  rig.store.set(0, "Menu", F(2), Body().w(keys::kMenu).w('a').w('b').w(keys::kMenuEnd).bytes);
  rig.machine.request_run(0, 0);
  // A row such as "1 a" is three cells wide, five with the edges, and centred on 80 columns it
  // starts at (80 - 5) / 2 = 37. Two items and two edges make four rows, so the box starts at row
  // 10 and its items are on rows 11 and 12.
  ASSERT_EQ(rig.driver.settle(), Settled::kForUser);
  // The box's inner cells are columns 38 to 40; its edges are never shaded.
  EXPECT_EQ(rig.terminal.row_shades(11).substr(37, 5), ".SSS.");
  EXPECT_EQ(rig.terminal.row_shades(12).substr(37, 5), ".....");
  // This is the Down key. No step follows before the shades are checked, so the machine has to
  // redraw the rows while it handles the key itself.
  rig.driver.press(80 << 8);
  EXPECT_EQ(rig.terminal.row_shades(11).substr(37, 5), ".....");
  EXPECT_EQ(rig.terminal.row_shades(12).substr(37, 5), ".SSS.");
  rig.driver.press('\r');
  EXPECT_EQ(rig.driver.settle(), Settled::kIdle);
  // Closing the box must bring back the shades that were there before, not only the characters.
  EXPECT_EQ(rig.terminal.row_shades(12), std::string(80, '.'));
  EXPECT_EQ(rig.terminal.received, std::vector<uint16_t>{'b'});
}

TEST(Machine, NinthWaitingRunIsDroppedAndRecorded) {
  Rig rig;
  rig.store.set(0, "A", F(2), Body().w('a').bytes);
  rig.store.set(4, "E", F(6), Body().w('e').bytes);
  // No step is taken between the requests, so none of the runs has started and left room in the
  // queue. The extra one names another slot, which lets the log and the typed keys show that the
  // newest request is dropped and the older ones are kept.
  for (int i = 0; i < kQueueCap; ++i) rig.machine.request_run(0, 0);
  rig.machine.request_run(4, 0);
  EXPECT_EQ(rig.machine.dropped_runs(), 1u);
  EXPECT_EQ(rig.log.dropped, std::vector<int>{4});
  EXPECT_EQ(rig.driver.settle(), Settled::kIdle);
  EXPECT_EQ(rig.terminal.received, std::vector<uint16_t>(kQueueCap, 'a'));
}

TEST(Machine, ClientRunStartsOnceItsClientHasEnded) {
  Rig rig;
  rig.store.set(0, "A", F(2), Body().w('a').bytes);
  rig.store.set(1, "B", F(3), Body().w('b').bytes);
  // A run asked for with a client's number waits until client_ended() is called with that number;
  // 0 waits for no client. The second run could start at once but must stay behind the first, and
  // the end of client 6 must change nothing.
  rig.machine.request_run(0, 7);
  rig.machine.request_run(1, 0);
  EXPECT_EQ(rig.machine.step(), Wait::kClient);
  EXPECT_TRUE(rig.terminal.received.empty());
  rig.machine.client_ended(6);
  EXPECT_EQ(rig.machine.step(), Wait::kClient);
  rig.machine.client_ended(7);
  EXPECT_EQ(rig.driver.settle(), Settled::kIdle);
  EXPECT_EQ(rig.terminal.received, (std::vector<uint16_t>{'a', 'b'}));
}

TEST(Machine, HotKeyIsRecordedAndNulIsNeverHot) {
  Rig rig;
  rig.store.set(0, "Nul", 0, Body().w('n').bytes);
  rig.store.set(1, "F2", F(2), Body().w('a').bytes);
  // A slot whose key is 0 has no hot key, so the word 0 has to pass on to the program without
  // starting the slot, body or not.
  EXPECT_EQ(rig.machine.user_key(0), KeyUse::kPass);
  EXPECT_FALSE(rig.machine.running());
  EXPECT_EQ(rig.machine.user_key(F(2)), KeyUse::kSwallow);
  // The run is recorded as soon as the key is taken, before any step, and under the slot's number,
  // not its key.
  EXPECT_EQ(rig.log.hot, std::vector<int>{1});
}

TEST(Machine, LoopThatTypesNothingYieldsEveryStepUntilStopped) {
  Rig rig(16, Options{.stop_key = 0x1D});
  rig.store.set(0, "Loop", F(2), Body().w(keys::kGoto).w(F(2)).bytes);
  rig.machine.user_key(F(2));
  // The macro only jumps to itself, so a step that worked on until there was something to type
  // would never return. Each step has to hand control back.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(rig.machine.step(), Wait::kMore);
  EXPECT_EQ(rig.machine.user_key(0x1D), KeyUse::kSwallow);
  EXPECT_EQ(rig.machine.step(), Wait::kIdle);
  // The stop key is swallowed even when there is no run left to end.
  EXPECT_EQ(rig.machine.user_key(0x1D), KeyUse::kSwallow);
}

TEST(Machine, TypingWaitsForRoomAndKeepsOrder) {
  // With room for one key, the terminal refuses the next until the program has read. The machine
  // has to offer the refused key again, without losing or repeating any of the six.
  Rig rig(1);
  rig.store.set(0, "Many", F(2),
                Body().w(keys::kLet).w(0).z("hello").w(keys::kType).w(0).w('!').bytes);
  rig.machine.request_run(0, 0);
  EXPECT_EQ(rig.driver.settle(), Settled::kIdle);
  EXPECT_EQ(rig.terminal.received, (std::vector<uint16_t>{'h', 'e', 'l', 'l', 'o', '!'}));
}

// Characters are widened one to one, which is right for the plain ASCII texts used here.
std::vector<uint16_t> keys_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// The digits of a call sit one after another: a value that grows or
// shrinks moves the ones after it, and a call's values are the caller's.
TEST(Machine, DigitVariablesKeepTheirValuesAsOthersChangeLengthAndAcrossCalls) {
  Rig rig(256);
  const uint16_t d0 = kVariableFirstDigit;
  // Setting d0 last makes a value grow in front of the two already stored, and emptying d0 + 1
  // then shrinks one in front of d0 + 2. The caller enters the call with "xyz0123", nothing and
  // "de".
  rig.store.set(0, "Caller", F(2),
                Body()
                    .w(keys::kLet)
                    .w(d0 + 1)
                    .z("abc")
                    .w(keys::kLet)
                    .w(d0 + 2)
                    .z("de")
                    .w(keys::kLet)
                    .w(d0)
                    .z("xyz0123")
                    .w(keys::kLet)
                    .w(d0 + 1)
                    .z("")
                    .w(keys::kGosub)
                    .w(d0 + 2)
                    .w(d0)
                    .w(keys::kVariableMark)
                    .w(F(3))
                    .w('|')
                    .w(keys::kType)
                    .w(d0)
                    .w('-')
                    .w(keys::kType)
                    .w(d0 + 2)
                    .w('-')
                    .w(keys::kType)
                    .w(d0 + 1)
                    .w('!')
                    .bytes);
  // Parameters arrive from d0 + 1 on, in the order given, so "de" and "xyz0123" are typed first.
  // The "Q" replaces only the callee's own value: after the return the caller's d0 + 1 is still
  // empty.
  rig.store.set(1, "Callee", F(3),
                Body()
                    .w(keys::kType)
                    .w(d0 + 1)
                    .w('-')
                    .w(keys::kType)
                    .w(d0 + 2)
                    .w('-')
                    .w(keys::kLet)
                    .w(d0 + 1)
                    .z("Q")
                    .w(keys::kType)
                    .w(d0 + 1)
                    .bytes);
  rig.machine.request_run(0, 0);
  EXPECT_EQ(rig.driver.settle(), Settled::kIdle);
  EXPECT_EQ(rig.terminal.received, keys_of("de-xyz0123-Q|xyz0123-de-!"));
}

// The digits of every call share a pool of kDigitPool bytes: a call's
// parameters keep only the room that is left, and the caller's are whole.
TEST(Machine, ParametersKeepOnlyTheRoomLeftInTheDigitPool) {
  Rig rig(2048);
  const uint16_t d0 = kVariableFirstDigit;
  const std::string full(kTextCap, 'a');
  Body caller;
  // Filling each digit variable to its cap makes the caller's share of the pool as large as it can
  // be, which leaves the least room for the call.
  for (uint16_t d = 0; d < kDigitVariables; ++d) caller.w(keys::kLet).w(d0 + d).z(full.c_str());
  caller.w(keys::kGosub);
  for (int i = 0; i < 9; ++i) caller.w(d0);
  // After the return the caller types its last digit variable, which would be damaged first if the
  // parameters had been written over the end of its values.
  caller.w(keys::kVariableMark).w(F(3)).w('|').w(keys::kType).w(d0 + 9);
  rig.store.set(0, "Caller", F(2), caller.bytes);
  Body callee;
  for (uint16_t d = 1; d < kDigitVariables; ++d) callee.w(keys::kType).w(d0 + d).w('-');
  rig.store.set(1, "Callee", F(3), callee.bytes);
  rig.machine.request_run(0, 0);
  EXPECT_EQ(rig.driver.settle(), Settled::kIdle);
  constexpr int kLeft = kDigitPool - kDigitVariables * kTextCap;
  std::string expected;
  // Room is used up in the order of the parameters. With 100 bytes left and a cap of 76, for
  // example, the first would keep 76, the second 24 and the others nothing. The dashes are typed
  // even for empty values, so each cut shows in its place.
  for (int d = 1, left = kLeft; d < kDigitVariables; ++d) {
    const int n = std::min(left, kTextCap);
    expected += std::string(static_cast<size_t>(n), 'a') + "-";
    left -= n;
  }
  expected += "|" + full;
  EXPECT_EQ(rig.terminal.received, keys_of(expected));
}

TEST(Machine, StoreChangeEndsTheRunAndClosesItsBox) {
  Rig rig;
  rig.store.set(0, "Box", F(2),
                Body().w(keys::kText).w(0).w(0).w(4).s("ab\r\n").w(keys::kTextEnd).w('z').bytes);
  rig.machine.request_run(0, 0);
  EXPECT_EQ(rig.driver.settle(), Settled::kForUser);
  EXPECT_TRUE(rig.terminal.box_open());
  rig.machine.store_changing();
  // No step comes between the two calls: the box must be closed by the time store_changing()
  // returns. The 'z' after TEXT must never be typed.
  EXPECT_FALSE(rig.terminal.box_open());
  EXPECT_EQ(rig.driver.settle(), Settled::kIdle);
  EXPECT_TRUE(rig.terminal.received.empty());
}

TEST(Machine, WithoutATextScreenABoxEndsTheRunAndIfIsFalse) {
  TestStore store;
  // A Rig has 25 rows, so this test builds its own parts around a terminal with none.
  FakeTerminal terminal(80, 0);
  RecordingLog log;
  Machine machine(store.store(), terminal, log);
  Driver driver(machine, terminal);
  const std::vector<uint8_t> boxes[] = {
      Body().w(keys::kText).w(0).w(0).w(4).s("ab\r\n").w(keys::kTextEnd).w('z').bytes,
      Body().w(keys::kMenu).w('m').w(keys::kMenuEnd).w('z').bytes,
      Body().w(keys::kInput).z("Say").w(0).w('z').bytes,
      Body().w(keys::kIf).w(0).w(0).z("").w('y').w('z').bytes,
  };
  // One machine takes all four bodies in turn, so a run ended for want of a screen must also leave
  // it fit for the next request. A 'z' would come from any body that carried on.
  for (const std::vector<uint8_t>& body : boxes) {
    store.set(0, "Box", F(2), body);
    machine.request_run(0, 0);
    EXPECT_EQ(driver.settle(), Settled::kIdle);
  }
  // Only IF goes on, false.
  EXPECT_EQ(terminal.received, std::vector<uint16_t>{'z'});
  // The fake terminal notes a fault for any read or box when it has no rows, so the machine has to
  // look at the screen's size before it tries either.
  EXPECT_EQ(terminal.fault, nullptr);
}

}  // namespace
}  // namespace machine::testing
