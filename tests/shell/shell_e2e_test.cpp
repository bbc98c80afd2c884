// `halyard shell` through a real terminal (tmux): the table of macro cases
// that a terminal without boxes can show, typed into a command that prints
// the bytes it reads in hex; the user's terminal restored however the
// shell ends; window sizes and exit status passed through.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "halyard/posix/shell/terminal_keys.h"
#include "keys/key_names.h"
#include "stream_pattern.h"
#include "tests/machine/machine_cases.h"
#include "tmux_session.h"

namespace shell_e2e {
namespace {

using halyard::shell::CursorKeys;
using halyard::shell::KeyTable;
using machine_cases::Case;
using machine_cases::kEnd;

const char kSession[] = "t";

const KeyTable& table() {
  static const KeyTable t("UTF-8", 0x7F);
  return t;
}

std::string hex_of(const std::string& bytes) {
  std::string text;
  char byte[4];
  for (unsigned char c : bytes) {
    std::snprintf(byte, sizeof byte, "%02x ", c);
    text += byte;
  }
  return text;
}

// The bytes hex_echo printed after "ready", as "hh " each; lines of other
// text (the shell's own notes) left out.
std::string received(const std::string& screen) {
  const size_t ready = screen.find("ready\n");
  if (ready == std::string::npos) return "";
  std::string text;
  std::string word;
  auto take = [&] {
    if (word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) &&
        std::isxdigit(static_cast<unsigned char>(word[1])))
      text += word + " ";
    word.clear();
  };
  for (size_t i = ready + 6; i < screen.size(); ++i) {
    if (screen[i] == ' ' || screen[i] == '\n' || screen[i] == '\r') {
      take();
    } else {
      word += screen[i];
    }
  }
  take();
  return text;
}

int number_after(const std::string& screen, const std::string& word) {
  const size_t at = screen.find(word);
  return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + word.size());
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : tmux_(work_.path()) {}

  void load(const std::string& macros) {
    work_.write("MAIN.ksm", macros);
    const e2e::RunResult r = resident_.run({e2e::bin("keystow")}, {.cwd = work_.path()});
    ASSERT_EQ(r.status, 0) << r.out;
  }

  // The shell runs command; the terminal's settings are saved before and
  // after. With output, what the shell writes goes to that file instead.
  void start_shell(const std::string& session, const std::string& command,
                   const std::string& options = "", int columns = 80,
                   const std::string& output = "", const e2e::Env& more_env = {}) {
    const std::string line = "stty -g > " + work_.file(session + ".before") + "; " +
                             e2e::bin("halyard") + " shell " + options + " -- " + command +
                             (output.empty() ? "" : " > " + output) + "; echo exit=$?; stty -g > " +
                             work_.file(session + ".after") + "; sleep 600";
    e2e::Env env = resident_.env();
    env.emplace_back("LANG", "C.UTF-8");
    env.emplace_back("LC_ALL", "C.UTF-8");
    env.insert(env.end(), more_env.begin(), more_env.end());
    ASSERT_TRUE(tmux_.start(session, line, env, columns));
  }
  void start_echo(const std::string& session = kSession, const std::string& options = "") {
    start_shell(session, e2e::bin("hex_echo"), options);
    ASSERT_TRUE(tmux_.wait_for(session, [](const std::string& s) {
      return s.find("ready") != std::string::npos;
    })) << tmux_.screen(session);
  }
  std::string wait_received(const std::string& expected, const std::string& session = kSession) {
    std::string got;
    (void)tmux_.wait_for(session, [&](const std::string& s) {
      got = received(s);
      return got.size() >= expected.size();
    });
    return got;
  }
  // Waits until the screen has stood still for a while.
  void settle(const std::string& session = kSession) {
    std::string last = tmux_.screen(session);
    for (int still = 0; still < 6;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const std::string now = tmux_.screen(session);
      still = now == last ? still + 1 : 0;
      last = now;
    }
  }
  void expect_ended_restored(int status, const std::string& session = kSession) {
    ASSERT_TRUE(tmux_.wait_for(session, [](const std::string& s) {
      return s.find("exit=") != std::string::npos;
    })) << tmux_.screen(session);
    EXPECT_EQ(number_after(tmux_.screen(session), "exit="), status);
    std::string after;
    for (int i = 0; i < 100 && (after = work_.read(session + ".after")).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(after, work_.read(session + ".before"));
  }

  e2e::TempDir work_;
  e2e::PrivateResident resident_;
  TmuxServer tmux_;
};

// The key of slot 0 from its header line, by its name in macro source.
bool first_key(const char* macros, uint16_t& key) {
  const char* open = std::strstr(macros, "!{");
  const char* close = open != nullptr ? std::strchr(open, '}') : nullptr;
  if (close == nullptr) return false;
  const std::string name(open + 2, close);
  for (int i = 0; i < keys::kExtendedKeyCount; ++i)
    if (name == keys::extended_key_names[i]) return key = static_cast<uint16_t>(i << 8), true;
  return false;
}

// The cases of the table a terminal shows here: one run of slot 0 started
// by its hot key (MacroRun of a client is left to the tests of KEYPLAY in
// a shell), or none, on a screen of 25 rows.
bool shown_here(const Case& c) {
  uint16_t key = 0;
  if (std::strcmp(c.runs, "") == 0) return true;
  return std::strcmp(c.runs, "0") == 0 && first_key(c.macros, key);
}

std::vector<Case> cases_shown_here() {
  std::vector<Case> shown;
  for (const Case& c : machine_cases::kCases)
    if (shown_here(c)) shown.push_back(c);
  return shown;
}

// The characters of a screen line from column on, count of them, each as
// the terminal's UTF-8 bytes; blanks past the line's end.
std::string cells(const std::string& line, int column, size_t count) {
  std::vector<std::string> chars;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
    chars.push_back(line.substr(i, n));
    i += n;
  }
  std::string out;
  for (size_t i = static_cast<size_t>(column); i < static_cast<size_t>(column) + count; ++i)
    out += i < chars.size() ? chars[i] : " ";
  return out;
}

std::string screen_row(const std::string& screen, int row) {
  size_t at = 0;
  for (int r = 0; r < row && at != std::string::npos; ++r) {
    at = screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  const size_t end = screen.find('\n', at);
  return screen.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class MacroCases : public ShellTest, public ::testing::WithParamInterface<Case> {
 protected:
  void check_screen(const Case& c, int before) {
    for (const machine_cases::ScreenLine& line : c.screen) {
      if (line.text == nullptr || line.before != before) continue;
      std::string expected;
      for (const char* p = line.text; *p != '\0'; ++p)
        expected += table().glyph(static_cast<uint8_t>(*p));
      const std::string row = screen_row(tmux_.screen(kSession), line.row);
      EXPECT_EQ(cells(row, line.column, std::strlen(line.text)), expected)
          << "row " << line.row << " before key " << before;
    }
  }
};

TEST_P(MacroCases, CommandReceivesAndScreenShows) {
  const Case& c = GetParam();
  load(c.macros);
  const std::string log = work_.file("received");
  start_shell(kSession, e2e::bin("hex_echo") + " --echo " + log, "", c.columns);
  ASSERT_TRUE(tmux_.wait_for(kSession, [&](const std::string&) {
    return work_.read("received").find("ready") != std::string::npos;
  }));
  uint16_t hot = 0;
  if (first_key(c.macros, hot) && c.runs[0] != '\0') {
    ASSERT_TRUE(tmux_.send_bytes(kSession, table().bytes_for(hot, CursorKeys::kNormal)));
  }
  int index = 0;
  for (uint16_t k : c.user) {
    if (k == kEnd) break;
    settle();
    check_screen(c, index++);
    if (k == machine_cases::kLoad) {
      load(c.macros);
      continue;
    }
    const std::string bytes =
        k == machine_cases::kStop ? "\x1d" : table().bytes_for(k, CursorKeys::kNormal);
    ASSERT_TRUE(tmux_.send_bytes(kSession, bytes));
  }
  std::string expected;
  for (uint16_t k : c.program) {
    if (k == kEnd) break;
    expected += table().bytes_for(k, CursorKeys::kNormal);
  }
  settle();
  check_screen(c, -1);
  EXPECT_EQ(received("ready\n" + work_.read("received")), hex_of(expected));
}

INSTANTIATE_TEST_SUITE_P(Table, MacroCases, ::testing::ValuesIn(cases_shown_here()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return e2e::test_name(info.param.name);
                         });

TEST_F(ShellTest, WithoutAResidentSaysSoAndEnds) {
  resident_.stop();
  const e2e::RunResult r =
      resident_.run({e2e::bin("halyard"), "shell", "--", e2e::bin("hex_echo")});
  EXPECT_EQ(r.out, "Halyard must be loaded.\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(ShellTest, BytesPassBothWaysAndTheStatusComesBack) {
  load("!{F2} <A>\nab\n*\n");
  start_echo();
  // Keys that are no hot key pass unchanged: text, a paste holding F2, F3.
  const std::string bytes = std::string("x\xc3\xa9\x1b[200~\x1bOQ\x1b[201~\x1bOR", 21);
  ASSERT_TRUE(tmux_.send_bytes(kSession, bytes));
  EXPECT_EQ(wait_received(hex_of(bytes)), hex_of(bytes));
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x04"));
  expect_ended_restored(3);
}

TEST_F(ShellTest, ACommandThatEndsWhileItsOutputIsReadEndsTheShell) {
  start_shell(kSession, "sh -c 'head -c 1000000 /dev/zero | tr \"\\\\000\" a; exit 5'");
  expect_ended_restored(5);
}

TEST_F(ShellTest, CtrlCReachesTheCommandAndTheTerminalComesBack) {
  start_shell(kSession, "sh -c 'echo started; exec sleep 100'");
  ASSERT_TRUE(tmux_.wait_for(
      kSession, [](const std::string& s) { return s.find("started") != std::string::npos; }));
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x03"));
  expect_ended_restored(128 + SIGINT);
}

TEST_F(ShellTest, CommandKilledTerminalComesBack) {
  start_echo();
  const int pid = number_after(tmux_.screen(kSession), "pid ");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  expect_ended_restored(128 + SIGKILL);
}

TEST_F(ShellTest, ResidentKilledTheTerminalGoesOnWithoutMacros) {
  load("!{F2} <A>\nab\n*\n");
  start_echo();
  const e2e::RunResult status = resident_.halyard({"status"});
  const int pid = number_after(status.out, "(pid ");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(tmux_.wait_for(kSession, [](const std::string& s) {
    return s.find("Halyard has gone") != std::string::npos;
  })) << tmux_.screen(kSession);
  // F2 is no hot key any more: its bytes reach the command.
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x1bOQ"));
  EXPECT_EQ(wait_received("1b 4f 51 "), "1b 4f 51 ");
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x04"));
  expect_ended_restored(3);
}

TEST_F(ShellTest, KeyplayTypesIntoTheShellItRunsIn) {
  load("!{F2} < Greeting>\nHi!{Return}\n*\n");
  // The terminal is raw before KEYPLAY: the run is typed as soon as that
  // client has gone, which may be before the command after it sets raw.
  start_shell("a", "sh -c 'stty raw -echo; " + e2e::bin("keyplay") + " greeting >/dev/null; exec " +
                       e2e::bin("hex_echo") + " --echo " + work_.file("a.log") + "'");
  start_shell("b", e2e::bin("hex_echo") + " --echo " + work_.file("b.log"));
  const std::string expected = hex_of("Hi!\r");
  ASSERT_TRUE(tmux_.wait_for("a", [&](const std::string&) {
    return received("ready\n" + work_.read("a.log")) == expected;
  })) << work_.read("a.log");
  ASSERT_TRUE(tmux_.wait_for("b", [&](const std::string&) {
    return work_.read("b.log").find("ready") != std::string::npos;
  }));
  settle("b");
  EXPECT_EQ(received("ready\n" + work_.read("b.log")), "");
  // Outside any shell a run is recorded only, as before.
  EXPECT_EQ(resident_.run({e2e::bin("keyplay"), "greeting"}).status, 0);
  settle("b");
  EXPECT_EQ(received("ready\n" + work_.read("b.log")), "");
  EXPECT_EQ(received("ready\n" + work_.read("a.log")), expected);
}

// Interactive shells as they are, the terminal left in whatever modes they
// set, slow to read again after KEYPLAY (a prompt that takes its time, a
// command after it on the line): the run is typed once the shell reads, so
// its command line shows once, after the prompt, and runs.
struct InteractiveShell {
  const char* name;
  const char* command;
  const char* after_keyplay;  // the rest of the line that runs it
};

class InAShell : public ShellTest, public ::testing::WithParamInterface<InteractiveShell> {
 protected:
  // Starts the shell of the case in session "a"; its prompt, whatever it
  // is, as the first line shows it.
  std::string start_interactive() {
    start_shell("a", GetParam().command, "", 80, "", {{"HISTFILE", work_.file("history")}});
    if (!tmux_.wait_for("a", [](const std::string& s) { return !screen_row(s, 0).empty(); }))
      return "";
    settle("a");
    std::string prompt = screen_row(tmux_.screen("a"), 0);
    while (prompt.ends_with(' ')) prompt.pop_back();
    return prompt;
  }
};

using KeyplayInAShell = InAShell;

TEST_P(KeyplayInAShell, TheRunIsTypedOnceTheShellReads) {
  load("!{F2} < Sum>\necho X$((6*7))Y{Return}\n*\n");
  const std::string prompt = start_interactive();
  ASSERT_FALSE(prompt.empty()) << tmux_.screen("a");
  ASSERT_TRUE(
      tmux_.send_bytes("a", e2e::bin("keyplay") + " sum" + GetParam().after_keyplay + "\r"));
  ASSERT_TRUE(tmux_.wait_for("a", [&](const std::string& s) {
    return s.find("\nX42Y\n" + prompt) != std::string::npos;
  })) << tmux_.screen("a");
  settle("a");
  const std::string screen = tmux_.screen("a");
  const std::string typed = "echo X$((6*7))Y";
  EXPECT_NE(screen.find("\n" + prompt + " " + typed + "\nX42Y\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(typed), screen.rfind(typed)) << screen;
  ASSERT_TRUE(tmux_.send_bytes("a", "exit 4\r"));
  expect_ended_restored(4, "a");
}

INSTANTIATE_TEST_SUITE_P(
    Shells, KeyplayInAShell,
    ::testing::Values(InteractiveShell{"Bash", "bash --norc --noprofile", ""},
                      InteractiveShell{"BashSlowPrompt",
                                       "env PROMPT_COMMAND=\"sleep 0.2\" bash --norc "
                                       "--noprofile",
                                       ""},
                      InteractiveShell{"BashCommandAfter", "bash --norc --noprofile",
                                       "; sleep 0.2"},
                      InteractiveShell{"Sh", "sh", ""},
                      InteractiveShell{"ShCommandAfter", "sh", "; sleep 0.2"}),
    [](const ::testing::TestParamInfo<InteractiveShell>& info) {
      return std::string(info.param.name);
    });

// A job stopped with Ctrl-Z inside the shell's command and brought back
// with fg reads its terminal as before: the line discipline echoes and
// hands on whole lines again.
using JobControlInAShell = InAShell;

TEST_P(JobControlInAShell, AStoppedJobComesBackWithFg) {
  const std::string prompt = start_interactive();
  ASSERT_FALSE(prompt.empty()) << tmux_.screen("a");
  ASSERT_TRUE(tmux_.send_bytes("a", "cat\r"));
  ASSERT_TRUE(tmux_.wait_for("a", [&](const std::string& s) {
    return s.find(prompt + " cat\n") != std::string::npos;
  })) << tmux_.screen("a");
  ASSERT_TRUE(tmux_.send_bytes("a", "\x1a"));
  ASSERT_TRUE(tmux_.wait_for("a", [&](const std::string& s) {
    const size_t stopped = s.find("Stopped");
    return stopped != std::string::npos && s.find("\n" + prompt, stopped) != std::string::npos;
  })) << tmux_.screen("a");
  ASSERT_TRUE(tmux_.send_bytes("a", "fg\r"));
  ASSERT_TRUE(tmux_.wait_for("a", [&](const std::string& s) {
    return s.find(prompt + " fg\ncat\n") != std::string::npos;
  })) << tmux_.screen("a");
  ASSERT_TRUE(tmux_.send_bytes("a", "abc\r"));
  ASSERT_TRUE(tmux_.wait_for("a", [](const std::string& s) {
    return s.find("\nabc\nabc\n") != std::string::npos;
  })) << tmux_.screen("a");
  ASSERT_TRUE(tmux_.send_bytes("a", "\x04"));
  ASSERT_TRUE(tmux_.wait_for("a", [&](const std::string& s) {
    return s.find("\nabc\nabc\n" + prompt) != std::string::npos;
  })) << tmux_.screen("a");
  ASSERT_TRUE(tmux_.send_bytes("a", "exit 4\r"));
  expect_ended_restored(4, "a");
}

INSTANTIATE_TEST_SUITE_P(Shells, JobControlInAShell,
                         ::testing::Values(InteractiveShell{"Bash", "bash --norc --noprofile", ""},
                                           InteractiveShell{"Sh", "sh", ""}),
                         [](const ::testing::TestParamInfo<InteractiveShell>& info) {
                           return std::string(info.param.name);
                         });

// The field of /proc/PID/stat after its command's name: 0 the state, 1
// the parent.
std::string stat_field(int pid, int field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t name_end = text.rfind(')');
  if (name_end == std::string::npos) return "";
  std::istringstream rest(text.substr(name_end + 1));
  std::string word;
  for (int i = 0; i <= field && rest >> word; ++i) {
  }
  return word;
}

// Stopped from outside, the shell gives the user's terminal back as it
// was, and takes it raw again when it goes on; the command runs on and its
// status comes back.
TEST_F(ShellTest, StoppedAndContinuedFromOutside) {
  start_echo();
  const int command = number_after(tmux_.screen(kSession), "pid ");
  ASSERT_GT(command, 0);
  const int shell = std::atoi(stat_field(command, 1).c_str());
  ASSERT_GT(shell, 1);
  const std::string tty = tmux_.tty(kSession);
  const std::string cooked = work_.read(std::string(kSession) + ".before");
  ASSERT_FALSE(cooked.empty());
  const auto modes = [&] { return e2e::run({"/bin/sh", "-c", "stty -g < " + tty}).out; };
  ASSERT_FALSE(tty.empty());
  ASSERT_NE(modes(), cooked);
  ASSERT_FALSE(modes().empty());
  ASSERT_EQ(kill(shell, SIGTSTP), 0);
  ASSERT_TRUE(
      tmux_.wait_for(kSession, [&](const std::string&) { return stat_field(shell, 0) == "T"; }));
  EXPECT_EQ(modes(), cooked);
  ASSERT_EQ(kill(shell, SIGCONT), 0);
  ASSERT_TRUE(tmux_.wait_for(kSession, [&](const std::string&) { return modes() != cooked; }));
  ASSERT_TRUE(tmux_.send_bytes(kSession, "a"));
  EXPECT_EQ(wait_received("61 "), "61 ");
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x04"));
  expect_ended_restored(3);
}

// A megabyte of every byte value from the command reaches the user's side
// unchanged while a hot key's long body is typed: each key the command
// reads sends on a piece of it, so the two cross the shell at once.
TEST_F(ShellTest, AMegabyteOfOutputPassesUnchangedWhileAMacroTypes) {
  constexpr size_t kStreamBytes = 1 << 20;
  std::string body;
  for (size_t i = 0; i < 1500; ++i) body += static_cast<char>('a' + i % 26);
  const std::string macros = "!{F2} <Long>\n" + body + "\n*\n";
  load(macros);
  const std::string log = work_.file("received");
  const std::string out = work_.file("out");
  start_shell(kSession,
              e2e::bin("hex_echo") + " --stream " + std::to_string(kStreamBytes) + " " + log, "",
              80, out);
  ASSERT_TRUE(tmux_.wait_for(kSession, [&](const std::string&) {
    return work_.read("received").find("ready") != std::string::npos;
  }));
  uint16_t hot = 0;
  ASSERT_TRUE(first_key(macros.c_str(), hot));
  ASSERT_TRUE(tmux_.send_bytes(kSession, table().bytes_for(hot, CursorKeys::kNormal)));
  const std::string expected = hex_of(body);
  ASSERT_TRUE(tmux_.wait_for(kSession, [&](const std::string&) {
    return received("ready\n" + work_.read("received")).size() >= expected.size();
  }));
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x04"));
  expect_ended_restored(3);
  EXPECT_EQ(received("ready\n" + work_.read("received")), expected);
  std::string stream(kStreamBytes, '\0');
  for (size_t i = 0; i < kStreamBytes; ++i) stream[i] = static_cast<char>(stream_byte(i));
  const std::string got = work_.read("out");
  // Before the stream, only what the shell writes at its start.
  ASSERT_GE(got.size(), stream.size());
  EXPECT_LT(got.size() - stream.size(), 16u);
  const std::string tail = got.substr(got.size() - stream.size());
  const auto differ = std::mismatch(tail.begin(), tail.end(), stream.begin());
  EXPECT_EQ(differ.first - tail.begin(), static_cast<std::ptrdiff_t>(stream.size()))
      << "the stream differs from byte " << differ.first - tail.begin();
}

// The runs a shell's machine starts by hot keys are kept in the resident's
// played log, as MacroRuns are.
TEST_F(ShellTest, HotKeyRunsAreKeptInThePlayedLog) {
  load("!{F2} <A>\nab\n*\n!{F3} <B>\ncd\n*\n");
  start_echo();
  const auto played_shows = [&](const std::string& expected) {
    std::string played;
    for (int i = 0; i < 400 && (played = resident_.halyard({"played"}).out) != expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return played;
  };
  EXPECT_EQ(resident_.halyard({"played"}).out, "");
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x1bOQ"));
  EXPECT_EQ(wait_received("61 62 "), "61 62 ");
  EXPECT_EQ(played_shows("hot 0 ab\n"), "hot 0 ab\n");
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x1bOR"));
  EXPECT_EQ(wait_received("61 62 63 64 "), "61 62 63 64 ");
  EXPECT_EQ(played_shows("hot 0 ab\nhot 1 cd\n"), "hot 0 ab\nhot 1 cd\n");
}

// The command after KEYPLAY sets its terminal raw a moment after KEYPLAY
// has gone: the run waits for that, and the keys arrive as typed, neither
// echoed nor turned into line ends by a cooked terminal.
TEST_F(ShellTest, KeyplayWaitsForTheCommandAfterItToSetItsTerminal) {
  load("!{F2} < Greeting>\nHi!{Return}\n*\n");
  start_shell(kSession, "sh -c '" + e2e::bin("keyplay") + " greeting >/dev/null; exec " +
                            e2e::bin("hex_echo") + " --echo " + work_.file("a.log") + "'");
  const std::string expected = hex_of("Hi!\r");
  EXPECT_TRUE(tmux_.wait_for(kSession, [&](const std::string&) {
    return received("ready\n" + work_.read("a.log")).size() >= expected.size();
  }));
  settle();
  EXPECT_EQ(received("ready\n" + work_.read("a.log")), expected);
  EXPECT_EQ(tmux_.screen(kSession).find("Hi!"), tmux_.screen(kSession).rfind("Hi!"))
      << tmux_.screen(kSession);
}

TEST_F(ShellTest, StatusListsTheOpenShells) {
  start_echo("a");
  start_echo("b");
  std::string status;
  for (int i = 0; i < 200; ++i) {
    status = resident_.halyard({"status"}).out;
    if (status.find("terminals 2: halyard shell, pid ") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(status.find("\nterminals 2: halyard shell, pid "), std::string::npos) << status;
  ASSERT_TRUE(tmux_.send_bytes("a", "\x04"));
  expect_ended_restored(3, "a");
  for (int i = 0; i < 200; ++i) {
    status = resident_.halyard({"status"}).out;
    if (status.find("terminals 1:") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(status.find("\nterminals 1: halyard shell, pid "), std::string::npos) << status;
}

TEST_F(ShellTest, WindowSizeAtStartAndOnChange) {
  start_echo();
  EXPECT_NE(tmux_.screen(kSession).find("size 25x80"), std::string::npos);
  ASSERT_TRUE(tmux_.resize(kSession, 100, 30));
  EXPECT_TRUE(tmux_.wait_for(kSession, [](const std::string& s) {
    return s.find("size 30x100") != std::string::npos;
  })) << tmux_.screen(kSession);
}

TEST_F(ShellTest, StopKeyEndsARunAndAnotherCanBeSet) {
  load("!{F2} <Loop>\nx{D9}{GOTO}{F2}\n*\n");
  start_echo(kSession, "--stop-key F10");
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x1bOQ"));
  EXPECT_EQ(wait_received("78 "), "78 ");
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x1b[21~"));
  settle();
  const std::string after_stop = received(tmux_.screen(kSession));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(received(tmux_.screen(kSession)), after_stop);
  // Ctrl-] is no stop key now: it reaches the command.
  ASSERT_TRUE(tmux_.send_bytes(kSession, "\x1d"));
  EXPECT_EQ(wait_received(after_stop + "1d "), after_stop + "1d ");
}

}  // namespace
}  // namespace shell_e2e
