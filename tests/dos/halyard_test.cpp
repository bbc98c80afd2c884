// HALYARD.EXE under DOSBox: loading, a second load, raw calls through
// RAWCALL.EXE (key codes, error texts, a file through the services, bad
// pointers), /FAIL, the roll-back of a store left half-loaded, STOP and a
// reload, SLOTS, SLOTS /ALL, SLOTS /JSON, TRACE, PLAYED and PLAYED /HEX
// against the POSIX resident's views of the same calls, a STOP refused while
// a later program holds the timer, and keys typed into the shell by
// MacroRun.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/dos/suite_test.h"
#include "tests/halyard/resident_rig.h"
#include "tests/support/trace.h"

namespace {

using dos_test::Case;

struct ResidentCase {
  const char* label;
  Case run;
  int status;
  std::string output;
};

// A count token and an accelerator: nothing of it is typed.
constexpr char kBody0[] = "05fa1eff";
constexpr char kLoaded[] = "Halyard loaded.\n";
// A command line not understood: the word, and where to learn more.
std::string not_understood(const std::string& what) {
  return "HALYARD: " + what + "\nType HALYARD /? for help.\n";
}

std::string statuses(const std::vector<std::pair<std::string, int>>& lines) {
  std::string text;
  for (const auto& [label, value] : lines) text += label + "=" + std::to_string(value) + "\n";
  return text;
}

// The views of the store that "RAWCALL SET 0 65 <kBody0>" loads, as the
// POSIX resident shows them.
struct StoreViews {
  std::string json;
  std::string slots;
};

StoreViews views_of_slot0_loaded() {
  rig::Rig r;
  rig::Client& c = r.client();
  const std::string name = "SLOT0";
  const std::string body = {5, '\xfa', 0x1e, '\xff'};
  const uint16_t description =
      c.put(name + std::string(protocol::kDescriptionSize - name.size(), ' '));
  const uint16_t body_at = c.put(body);
  c.raw(protocol::kClientEnter, {});
  c.raw(protocol::kMacroSetDescription, {0, description, 65});
  c.raw(protocol::kMacroSetBody, {0, body_at, static_cast<uint16_t>(body.size())});
  c.raw(protocol::kClientLeave, {});
  return {r.resident().slots_json(), r.resident().slots_text()};
}

// What RAWCALL FILE answers of a resident that lets it write.
std::string file_answers() {
  using protocol::kInvalidHandle;
  return statuses({{"create", 0},
                   {"write", 0},
                   {"write", 0},
                   {"write", 0},
                   {"write", 0},
                   {"write", 0},
                   {"write", 0},
                   {"close", 0},
                   {"again", protocol::kFileExists},
                   {"open", 0},
                   {"read", 0},
                   {"read", 0},
                   {"read", 0},
                   {"read", 0}}) +
         "bytes=[hello world]\n" +
         statuses({{"count", 8},
                   {"tell", 0},
                   {"position", 11},
                   {"seek", 0},
                   {"cut", 0},
                   {"close", 0},
                   {"closed", kInvalidHandle}});
}

const std::vector<ResidentCase>& resident_cases() {
  using protocol::kBadPointer;
  using protocol::kInvalidHandle;
  static const std::vector<ResidentCase> cases = {
      {"NotLoadedYet", {"HALYARD SLOTS /JSON"}, 1, "Halyard is not loaded.\n"},
      {"StopWhenNotLoaded", {"HALYARD STOP"}, 1, "Halyard is not loaded.\n"},
      {"UnknownOption", {"HALYARD /BOGUS"}, 2, not_understood("unknown option /BOGUS")},
      {"UnknownCommand", {"HALYARD BOGUS"}, 2, not_understood("unknown command BOGUS")},
      {"UnknownWordAfterTheOptions",
       {"HALYARD /TRACE STOP"},
       2,
       not_understood("unexpected argument STOP")},
      {"BadFailRule",
       {"HALYARD /FAIL=FileOpen:0:5"},
       2,
       not_understood("bad value in /FAIL=FileOpen:0:5")},
      {"PlayedRingOfNoSize", {"HALYARD /PLAYED="}, 2, not_understood("bad value in /PLAYED=")},
      {"UnknownInspectionOption",
       {"HALYARD PLAYED /ALL"},
       2,
       not_understood("unknown option /ALL")},
      {"SlotsViewsTogether",
       {"HALYARD SLOTS /JSON /ALL"},
       2,
       not_understood("/JSON and /ALL cannot be combined")},
      {"OptionOfAnotherView", {"HALYARD TRACE /HEX"}, 2, not_understood("unknown option /HEX")},
      {"WordAfterStop", {"HALYARD STOP NOW"}, 2, not_understood("unexpected argument NOW")},
      // A played ring of nearly 4 GiB is refused, never rounded down to a
      // paragraph that the ring then writes far past.
      {"PlayedRingTooLarge",
       {"HALYARD /PLAYED=4294967295"},
       1,
       "Not enough memory for the store.\n"},
      {"NoResidentForAClient", {"RAWCALL CALL 82 65"}, 1, "no resident\n"},
      {"Loads", {"HALYARD /FAIL=KeyCodeFor:2:77 /FAIL=FileCreate:2:5"}, 0, kLoaded},
      {"LoadedTwice", {"HALYARD /TRACE"}, 0, "Halyard is already loaded.\n"},
      {"KeyCodeOfACharacter", {"RAWCALL CALL 82 65"}, 0, "ax=65 dx=0\n"},
      {"FailRuleAnswersTheSecondCall", {"RAWCALL CALL 82 65"}, 0, "ax=77 dx=0\n"},
      {"ExtendedKeyCode", {"RAWCALL CALL 82 -59"}, 0, "ax=15104 dx=0\n"},
      {"NoKeyCode", {"RAWCALL CALL 82 300"}, 0, "ax=65535 dx=0\n"},
      {"KeyCharForScan", {"RAWCALL CALL 81 30"}, 0, "ax=65 dx=0\n"},
      {"UnnamedServiceAnswersOne", {"RAWCALL CALL 0"}, 0, "ax=1 dx=0\n"},
      {"ErrorTextOfANamedStatus", {"RAWCALL TEXT 217"}, 0, "status=0\ntext=[File exists]\n"},
      {"ErrorTextOfAnyOther", {"RAWCALL TEXT 99"}, 0, "status=0\ntext=[Error 99]\n"},
      {"FileThroughTheServices", {"RAWCALL FILE T.DAT"}, 0, file_answers()},
      {"FailRuleAnswersTheSecondCreate",
       {"RAWCALL FILE U.DAT"},
       0,
       statuses({{"create", protocol::kAccessDenied},
                 {"write", kInvalidHandle},
                 {"write", kInvalidHandle},
                 {"write", kInvalidHandle},
                 {"write", kInvalidHandle},
                 {"write", kInvalidHandle},
                 {"write", kInvalidHandle},
                 {"close", kInvalidHandle},
                 {"again", 0},
                 {"open", 0},
                 {"read", 0},
                 {"read", 0},
                 {"read", 0},
                 {"read", 0}}) +
           "bytes=[   ]\n" +
           statuses({{"count", 0},
                     {"tell", 0},
                     {"position", 0},
                     {"seek", 0},
                     {"cut", 0},
                     {"close", 0},
                     {"closed", kInvalidHandle}})},
      {"BadPointersAnswerNine",
       {"RAWCALL BAD"},
       0,
       statuses({{"text", kBadPointer},
                 {"read", kBadPointer},
                 {"open", kBadPointer},
                 {"describe", kBadPointer},
                 {"unfilled", kInvalidHandle},
                 {"key", 65}})},
      {"NextClientIsServed", {"RAWCALL CALL 82 66"}, 0, "ax=66 dx=0\n"},
      {"StoreLoaded",
       {std::string("RAWCALL SET 0 65 ") + kBody0},
       0,
       statuses({{"enter", 0}, {"describe", 0}, {"body", 0}, {"leave", 0}})},
      {"LeftHalfLoaded", {"RAWCALL ENTER 0 4300"}, 0, statuses({{"enter", 0}, {"body", 0}})},
      {"NextLoaderRollsBack", {"RAWCALL ENTER 1 4400"}, 0, statuses({{"enter", 0}, {"body", 0}})},
      // That loader ended too before it left: no view shows its half load.
      {"JsonShowsNoHalfLoad", {"HALYARD SLOTS /JSON"}, 0, views_of_slot0_loaded().json},
      {"SlotsShowNoHalfLoad", {"HALYARD SLOTS"}, 0, views_of_slot0_loaded().slots},
      {"RunAfterAnUnfinishedLoad", {"RAWCALL RUN 0"}, 0, "run=0\n"},
      {"RunOfAnEmptySlot", {"RAWCALL RUN 2"}, 0, "run=0\n"},
      {"PlayedRecordsEveryRun", {"HALYARD PLAYED /HEX"}, 0, std::string("0 ") + kBody0 + "\n2 \n"},
      {"Stops", {"HALYARD STOP"}, 0, "Halyard unloaded.\n"},
      {"GoneAfterStop", {"RAWCALL CALL 82 65"}, 1, "no resident\n"},
      // Loaded with no trace and no --fail rule, which read-ahead reads skip.
      {"LoadsUnwatched", {"HALYARD"}, 0, kLoaded},
      {"FileThroughTheServicesUnwatched", {"RAWCALL FILE V.DAT"}, 0, file_answers()},
      {"TwoFilesReadInTurn",
       {"RAWCALL TWO A.DAT B.DAT"},
       0,
       statuses({{"create", 0},
                 {"write", 0},
                 {"close", 0},
                 {"create", 0},
                 {"write", 0},
                 {"close", 0},
                 {"open", 0},
                 {"open", 0},
                 {"read", 0},
                 {"read", 0},
                 {"read", 0},
                 {"read", 0},
                 {"read", 0},
                 {"read", 0}}) +
           "bytes=[awbxcy]\n" +
           statuses({{"moved", kInvalidHandle},
                     {"read", 0},
                     {"last", 'd'},
                     {"close", 0},
                     {"close", 0}})},
      {"StopsUnwatched", {"HALYARD STOP"}, 0, "Halyard unloaded.\n"},
      {"StoppedTwice", {"HALYARD STOP"}, 1, "Halyard is not loaded.\n"},
  };
  return cases;
}

// The calls whose views are compared with the POSIX resident's, after a
// reload with /TRACE.
const std::vector<std::string>& traced_commands() {
  static const std::vector<std::string> commands = {
      "RAWCALL CALL 82 65", std::string("RAWCALL SET 3 -1 ") + kBody0, "RAWCALL NAME X.MAC",
      "RAWCALL CALL 81 30", "RAWCALL TEXT 2"};
  return commands;
}

// After the trace is shown: a key typed by slot 5, then runs of both.
constexpr char kBody5[] = "4100";
const std::vector<std::string>& later_commands() {
  static const std::vector<std::string> commands = {std::string("RAWCALL SET 5 65 ") + kBody5,
                                                    "RAWCALL RUN 3", "RAWCALL RUN 5"};
  return commands;
}

// The same calls made of the POSIX resident; its views of them.
struct PosixViews {
  std::string json;
  std::string trace;
  std::string slots;
  std::string all_slots;
  std::string played;
  std::string played_hex;
};

uint16_t description_of(rig::Client& c, const std::string& name) {
  return c.put(name + std::string(protocol::kDescriptionSize - name.size(), ' '));
}

PosixViews posix_views() {
  halyard::Options options;
  options.trace = true;
  rig::Rig r(options);
  rig::Client& c = r.client();
  const std::string body = {5, '\xfa', 0x1e, '\xff'};
  const std::string body5 = {'A', 0};
  const uint16_t description = description_of(c, "SLOT3");
  const uint16_t description5 = description_of(c, "SLOT5");
  const uint16_t body_at = c.put(body);
  const uint16_t body5_at = c.put(body5);
  const uint16_t name = c.put("X.MAC");
  const uint16_t text = c.reserve(127);
  const uint16_t length = c.reserve(2);
  c.raw(protocol::kKeyCodeFor, {65});
  c.raw(protocol::kClientEnter, {});
  c.raw(protocol::kMacroSetDescription, {3, description, 0xFFFF});
  c.raw(protocol::kMacroSetBody, {3, body_at, static_cast<uint16_t>(body.size())});
  c.raw(protocol::kClientLeave, {});
  c.raw(protocol::kMacroSetBody, {0xFFFF, name, 5});
  c.raw(protocol::kKeyCharForScan, {30});
  c.raw(protocol::kErrorText, {2, text, 127, length});
  PosixViews views{r.resident().slots_json(), r.resident().trace_text()};
  c.raw(protocol::kClientEnter, {});
  c.raw(protocol::kMacroSetDescription, {5, description5, 65});
  c.raw(protocol::kMacroSetBody, {5, body5_at, static_cast<uint16_t>(body5.size())});
  c.raw(protocol::kClientLeave, {});
  c.raw(protocol::kMacroRun, {3});
  c.raw(protocol::kMacroRun, {5});
  views.slots = r.resident().slots_text(halyard::SlotsShown::kFilled);
  views.all_slots = r.resident().slots_text(halyard::SlotsShown::kAll);
  views.played = r.resident().played_text(halyard::BodyForm::kNotation);
  views.played_hex = r.resident().played_text(halyard::BodyForm::kHex);
  return views;
}

// The same session with the store in conventional memory, in extended
// memory and, where DOS offers upper memory, with HALYARD loaded high.
template <dos_test::Offered kMemory>
class ResidentSuite : public dos_test::SuiteTest<ResidentSuite<kMemory>> {
  using Base = dos_test::SuiteTest<ResidentSuite<kMemory>>;

 public:
  static void SetUpTestSuite() {
    Base::new_suite();
    dos_test::Suite& suite = *Base::suite_;
    suite.offer(kMemory);
    for (const ResidentCase& c : resident_cases()) suite.add(c.run);
    reload_ = suite.add({"HALYARD /TRACE /STORE=7"});
    for (const std::string& command : traced_commands()) suite.add({command});
    json_ = suite.add({"HALYARD SLOTS /JSON"});
    trace_ = suite.add({"HALYARD TRACE"});
    for (const std::string& command : later_commands()) suite.add({command});
    slots_ = suite.add({"HALYARD SLOTS"});
    all_slots_ = suite.add({"HALYARD SLOTS /ALL"});
    played_ = suite.add({"HALYARD PLAYED"});
    played_hex_ = suite.add({"HALYARD PLAYED /HEX"});
    full_ = suite.add({"RAWCALL SET 4 -1 41004200"});
    stop_ = suite.add({"HALYARD STOP"});
    // Last, since what takes the timer stays loaded for the rest of the session.
    reload_again_ = suite.add({"HALYARD"});
    timer_taken_ = suite.add({"RAWCALL TIMER"});
    stop_refused_ = suite.add({"HALYARD STOP"});
    served_after_ = suite.add({"RAWCALL TEXT 217"});
    Base::run_suite(std::string("HALYARD suite, ") + dos_test::offered_name(kMemory));
  }

 protected:
  static inline size_t reload_, json_, trace_, slots_, all_slots_, played_, played_hex_, full_,
      stop_, reload_again_, timer_taken_, stop_refused_, served_after_;
};

template <typename Suite>
class DosResident : public Suite {};
using Memories = testing::Types<ResidentSuite<dos_test::Offered::kConventional>,
                                ResidentSuite<dos_test::Offered::kExtended>,
                                ResidentSuite<dos_test::Offered::kUpper>>;
TYPED_TEST_SUITE(DosResident, Memories);

TYPED_TEST(DosResident, EveryCaseGivesItsStatusAndOutput) {
  for (size_t i = 0; i < resident_cases().size(); ++i) {
    const ResidentCase& c = resident_cases()[i];
    SCOPED_TRACE(c.label);
    EXPECT_EQ(this->suite_->outcome(i).status, c.status);
    EXPECT_EQ(this->suite_->outcome(i).text(), c.output);
  }
}

size_t index_of(std::string_view label) {
  for (size_t i = 0; i < resident_cases().size(); ++i)
    if (resident_cases()[i].label == label) return i;
  throw std::logic_error("no such case");
}

TYPED_TEST(DosResident, FileWrittenThroughTheServicesIsCutAtTheSeek) {
  std::ifstream in(this->suite_->dir(index_of("FileThroughTheServices")) + "/T.DAT",
                   std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "hello");
}

TYPED_TEST(DosResident, SlotsJsonIsThePosixResidentsForTheSameCalls) {
  EXPECT_EQ(this->suite_->outcome(this->reload_).text(), kLoaded);
  EXPECT_EQ(this->suite_->outcome(this->json_).status, 0);
  EXPECT_EQ(this->suite_->outcome(this->json_).text(), posix_views().json);
}

TYPED_TEST(DosResident, TraceIsThePosixResidentsWithAddressesMasked) {
  EXPECT_EQ(this->suite_->outcome(this->trace_).status, 0);
  EXPECT_EQ(support::masked_trace(this->suite_->outcome(this->trace_).text()),
            support::masked_trace(posix_views().trace));
  EXPECT_NE(this->suite_->outcome(this->trace_).text(), "");
}

TYPED_TEST(DosResident, ViewsInTheNotationAreThePosixResidents) {
  const PosixViews posix = posix_views();
  const struct {
    const char* label;
    size_t index;
    std::string expected;
  } views[] = {{"SLOTS", this->slots_, posix.slots},
               {"SLOTS /ALL", this->all_slots_, posix.all_slots},
               {"PLAYED", this->played_, posix.played},
               {"PLAYED /HEX", this->played_hex_, posix.played_hex}};
  for (const auto& view : views) {
    SCOPED_TRACE(view.label);
    EXPECT_EQ(this->suite_->outcome(view.index).status, 0);
    EXPECT_EQ(this->suite_->outcome(view.index).text(), view.expected);
  }
  // Slot 5 holds a key and a body that the notation gives; the runs of
  // both slots are in the log.
  EXPECT_NE(posix.slots.find("SLOT5"), std::string::npos);
  EXPECT_EQ(posix.played_hex, std::string("3 ") + kBody0 + "\n5 " + kBody5 + "\n");
}

TYPED_TEST(DosResident, StoreSizeBoundsTheBodies) {
  // 7 bytes of store hold the 4 of slot 3; 4 more do not fit beside them.
  EXPECT_EQ(this->suite_->outcome(this->full_).text(),
            statuses({{"enter", 0}, {"describe", 0}, {"body", protocol::kNoRoom}, {"leave", 0}}));
  EXPECT_EQ(this->suite_->outcome(this->stop_).status, 0);
}

// A program loaded after the resident has taken its timer interrupt: the
// resident cannot give the interrupt back, so it stays loaded and serves.
TYPED_TEST(DosResident, StopIsRefusedWhileALaterProgramHoldsTheTimer) {
  EXPECT_EQ(this->suite_->outcome(this->reload_again_).text(), kLoaded);
  EXPECT_EQ(this->suite_->outcome(this->timer_taken_).text(), "timer taken\n");
  EXPECT_EQ(this->suite_->outcome(this->timer_taken_).status, 0);
  EXPECT_EQ(this->suite_->outcome(this->stop_refused_).status, 1);
  EXPECT_EQ(this->suite_->outcome(this->stop_refused_).text(),
            "Halyard cannot be unloaded: a program loaded after it has taken its timer "
            "interrupt.\n");
  EXPECT_EQ(this->suite_->outcome(this->served_after_).text(), "status=0\ntext=[File exists]\n");
}

// Key words of a text, one a character, as the loader compiles them.
std::string typed_words(const std::string& text) {
  std::string hex;
  char byte[8];
  for (unsigned char c : text) {
    std::snprintf(byte, sizeof byte, "%02x00", c);
    hex += byte;
  }
  return hex;
}

// A batch file whose last command runs a macro: once the batch has ended,
// the shell reads the typed keys, runs the command line (longer than the
// BIOS keyboard buffer) and then leaves, which ends DOSBox. A count token
// between them is not typed.
TEST(DosPlayback, TypedKeysReachTheShellAfterTheBatch) {
  e2e::TempDir drive;
  const std::string body =
      typed_words("ECHO typed>C:\\OUT.TXT") + "0d00" + "05fa" + typed_words("EXIT") + "0d00";
  drive.write("PLAY.BAT",
              "@ECHO OFF\r\nHALYARD\r\nRAWCALL SET 0 -1 " + body + "\r\nRAWCALL RUN 0\r\n");
  const e2e::RunResult r = dos_test::start_batch(drive.path(), "PLAY.BAT");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(drive.read("OUT.TXT"), "typed\r\n");
}

}  // namespace
