// The macro machine in HALYARD.EXE under DOSBox, where only DOS shows it:
// KEYLOG.EXE reads the keyboard through int 16h as any program does and
// puts the user's keys into the BIOS buffer; KEYSTOW.EXE loads each
// case's macros and KEYPLAY.EXE asks for runs. Hot keys pressed during a
// run, Ctrl-Break in a loop, KEYSTOW during a run, MacroRuns in a row,
// a box in a graphics mode, and STOP refused while a later program holds
// the keyboard interrupt.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/dos/suite_test.h"

namespace {

using dos_test::Case;

// Every case's macros: each body types what tells the runs apart.
constexpr char kMacros[] =
    "!{F2} < Greeting>\r\nHi\r\n*\r\n"
    "!{F3} < Slow>\r\n{D9}ab\r\n*\r\n"
    "!{F4} < Loop>\r\n{GOTO}{F4}\r\n*\r\n"
    "!{F5} < Message>\r\n{TEXT;0;0;Wait}\r\n*\r\n"
    "!{F6} < Menu>\r\n{MENU;{F2};x;}\r\n*\r\n"
    "!{F7} < One>\r\n1\r\n*\r\n"
    "!{F8} < Two>\r\n2\r\n*\r\n"
    "!{F9} < Three>\r\n3\r\n*\r\n"
    "!{F10} < If>\r\n{IF;0;0;;{F2}}n\r\n*\r\n";

struct Scenario {
  const char* label;
  std::vector<std::string> before;  // commands between KEYSTOW and KEYLOG
  std::string script;               // KEYLOG's steps, one a line
  std::string expected;             // what KEYLOG writes
  std::vector<std::string> after;   // commands after KEYLOG
};

// A row of the 80-column screen as KEYLOG shows it, all blank.
std::string blank_row(int row) {
  return "s " + std::to_string(row) + " |" + std::string(80, ' ') + "|\n";
}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> list = {
      {"HotKeyTypesItsBody", {}, "U 3C00\nK 2\nQ 3\n", "k 2348\nk 1769\nend\n"},
      // The second F3 comes during the first run's pause: swallowed, no run.
      {"HotKeyDuringARunIsSwallowed",
       {},
       "U 3D00\nQ 2\nU 3D00\nK 2\nQ 14\n",
       "k 1E61\nk 3062\nend\n"},
      // F4 loops without typing; after Ctrl-Break F2 starts a run again,
      // and neither the break's 0000h nor a break reaches the program.
      {"CtrlBreakEndsALoopThatTypesNothing",
       {},
       "U 3E00\nQ 3\nU 3C00\nQ 3\nB\nQ 1\nU 3C00\nK 2\nQ 3\n",
       "k 2348\nk 1769\nend\n"},
      {"MacroRunsInARowRunInOrder",
       {"KEYPLAY One", "KEYPLAY Two", "KEYPLAY Three"},
       "K 3\nQ 3\n",
       "k 0231\nk 0332\nk 0433\nend\n"},
      // A menu pick: Down then Enter types the second item.
      {"MenuPickTypesTheKey", {}, "U 4000\nQ 2\nU 5000 1C0D\nK 1\nQ 3\n", "k 2D78\nend\n"},
      // In a graphics mode a box ends the run: F2 then starts one.
      {"BoxInAGraphicsModeEndsTheRun",
       {},
       "M 13\nU 4000\nQ 3\nU 3C00\nK 2\nQ 3\nM 3\n",
       "k 2348\nk 1769\nend\n"},
      // Eight runs wait while the batch goes on; a ninth is dropped.
      {"ANinthWaitingMacroRunIsDropped", std::vector<std::string>(9, "KEYPLAY One"), "K 8\nQ 9\n",
       "k 0231\nk 0231\nk 0231\nk 0231\nk 0231\nk 0231\nk 0231\nk 0231\nend\n"},
      // IF on an empty text at the corner: true on a text screen, false in
      // a graphics mode.
      {"IfOnTheScreenHoldsInATextMode", {}, "M 3\nU 4400\nK 2\nQ 3\n", "k 2348\nk 1769\nend\n"},
      {"IfOnTheScreenFailsInAGraphicsMode", {}, "M 13\nU 4400\nK 1\nQ 3\nM 3\n", "k 316E\nend\n"},
      // A program that takes keys from the BIOS buffer itself gets the hot
      // key as a key, and no run starts.
      {"AProgramReadingTheBiosBufferItselfGetsTheHotKey",
       {},
       "U 3C00\nD 2\nQ 3\n",
       "d 3C00\nd none\nend\n"},
      // The message box is up when KEYSTOW loads: the run ends and the box
      // goes, so the next key reaches the program.
      {"KeystowDuringARunEndsIt",
       {"KEYPLAY Message", "KEYLOG SHOW.TXT", "KEYSTOW"},
       "S 0 2\nU 1E61\nK 1\nQ 3\n",
       blank_row(0) + blank_row(1) + blank_row(2) + "k 1E61\nend\n"},
  };
  return list;
}

// KEYLOG's first run in KeystowDuringARunEndsIt: the box at the corner.
constexpr char kShowScript[] = "M 3\nQ 3\nS 0 2\n";

std::string dos_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class DosMachine : public dos_test::SuiteTest<DosMachine> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    suite_->add({"HALYARD"});
    for (const Scenario& s : scenarios()) {
      Index index;
      suite_->add({"KEYSTOW", "", {{"MAIN.KSM", kMacros}}});
      for (const std::string& command : s.before) {
        const size_t at = suite_->add(
            {command, "", {{"MAIN.KSM", kMacros}, {"SHOW.TXT", dos_text(kShowScript)}}});
        if (command == "KEYLOG SHOW.TXT") index.show = at;
      }
      index.log = suite_->add({"KEYLOG S.TXT", "", {{"S.TXT", dos_text(s.script)}}});
      indexes_.push_back(index);
    }
    played_ = suite_->add({"HALYARD PLAYED"});
    // Last: what takes the keyboard interrupt stays loaded.
    hooked_ = suite_->add({"RAWCALL HOOK 16"});
    refused_ = suite_->add({"HALYARD STOP"});
    run_suite("DosMachine");
  }

 protected:
  struct Index {
    size_t show = 0;
    size_t log = 0;
  };
  static inline std::vector<Index> indexes_;
  static inline size_t hooked_ = 0, refused_ = 0, played_ = 0;
};

TEST_F(DosMachine, EachScenarioGivesTheProgramItsKeys) {
  for (size_t i = 0; i < scenarios().size(); ++i) {
    const Scenario& s = scenarios()[i];
    SCOPED_TRACE(s.label);
    EXPECT_EQ(suite_->outcome(indexes_[i].log).text(), s.expected);
    EXPECT_EQ(suite_->outcome(indexes_[i].log).status, 0);
  }
}

TEST_F(DosMachine, TheMessageBoxIsUpBeforeKeystowLoads) {
  for (size_t i = 0; i < scenarios().size(); ++i) {
    if (indexes_[i].show == 0) continue;
    EXPECT_NE(suite_->outcome(indexes_[i].show).text().find("Wait"), std::string::npos)
        << suite_->outcome(indexes_[i].show).text();
  }
}

// Slot 0 is F2's; slot 5 is One's, dropped once.
TEST_F(DosMachine, PlayedShowsHotKeyRunsAndTheDroppedRun) {
  const std::string played = suite_->outcome(played_).text();
  EXPECT_NE(played.find("\nhot 0 Hi\n"), std::string::npos) << played;
  EXPECT_NE(played.find("\ndropped 5\n"), std::string::npos) << played;
  EXPECT_NE(played.find("\n5 1\n"), std::string::npos) << played;
}

TEST_F(DosMachine, StopIsRefusedWhileALaterProgramHoldsTheKeyboard) {
  EXPECT_EQ(suite_->outcome(hooked_).text(), "vector taken\n");
  EXPECT_EQ(suite_->outcome(refused_).status, 1);
  EXPECT_EQ(suite_->outcome(refused_).text(),
            "Halyard cannot be unloaded: a program loaded after it has taken its keyboard "
            "interrupt.\n");
}

}  // namespace

namespace {

// A monochrome screen (mode 7, video memory at B000h): the menu is drawn
// there and what it covered comes back.
class DosMachineMono : public dos_test::SuiteTest<DosMachineMono> {
 public:
  static void SetUpTestSuite() {
    suite_ = std::make_unique<dos_test::Suite>(60, "hercules");
    suite_->add({"HALYARD"});
    suite_->add({"KEYSTOW", "", {{"MAIN.KSM", kMacros}}});
    log_ = suite_->add({"KEYLOG S.TXT",
                        "",
                        {{"S.TXT", dos_text("F\nS 11 11\nU 4000\nW 2\nS 11 11\nU 5000 1C0D\nW 3\n"
                                            "S 11 11\n")}}});
    // Last: what takes the Ctrl-Break interrupt stays loaded.
    hooked_ = suite_->add({"RAWCALL HOOK 1B"});
    refused_ = suite_->add({"HALYARD STOP"});
    run_suite("DosMachineMono");
  }

 protected:
  static inline size_t log_ = 0, hooked_ = 0, refused_ = 0;
};

TEST_F(DosMachineMono, StopIsRefusedWhileALaterProgramHoldsCtrlBreak) {
  EXPECT_EQ(suite_->outcome(hooked_).text(), "vector taken\n");
  EXPECT_EQ(suite_->outcome(refused_).status, 1);
  EXPECT_EQ(suite_->outcome(refused_).text(),
            "Halyard cannot be unloaded: a program loaded after it has taken its Ctrl-Break "
            "interrupt.\n");
}

TEST_F(DosMachineMono, TheMenuIsDrawnInMonochromeVideoMemoryAndTakenAway) {
  std::vector<std::string> rows, keys;
  std::istringstream lines(suite_->outcome(log_).text());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("s 11 ", 0) == 0) rows.push_back(line);
    if (line.rfind("k ", 0) == 0) keys.push_back(line);
  }
  ASSERT_EQ(rows.size(), 3u) << suite_->outcome(log_).text();
  EXPECT_EQ(rows[0].find("Greeting"), std::string::npos);
  EXPECT_NE(rows[1].find("1 Greeting"), std::string::npos) << rows[1];
  EXPECT_EQ(rows[2], rows[0]);
  EXPECT_EQ(keys, std::vector<std::string>{"k 2D78"});
}

}  // namespace
