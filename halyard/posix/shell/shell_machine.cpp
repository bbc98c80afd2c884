#include "halyard/posix/shell/shell_machine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "binding/posix/link/wire.h"
#include "keys/key_codes.h"
#include "protocol/layout.h"

namespace halyard::shell {
namespace {

namespace wire = host::posix::wire;
constexpr int kConnectTimeoutMs = 3000;
// Keys typed ahead of the program at most: the machine types the rest as
// it reads them.
constexpr size_t kTypeAhead = 256;
// How often a run that waits for the program to read looks again.
constexpr int64_t kReadCheckMs = 2;
constexpr int64_t kTickMs = 55;
// How long an ended client's runs wait for its terminal to settle at most
// (a shell that never changes modes, such as one without line editing),
// and how often they look meanwhile.
constexpr int64_t kSettleMs = 500;
constexpr int64_t kSettleCheckMs = 2;
constexpr tcflag_t kLineModes = ICANON | ECHO;
constexpr char kGoneText[] =
    "\r\nhalyard shell: Halyard has gone; this terminal goes on without macros.\r\n";

int initial_rows() {
  int rows = 25, columns = 80;
  (void)Session::window_size(rows, columns);
  return rows;
}

int initial_columns() {
  int rows = 25, columns = 80;
  (void)Session::window_size(rows, columns);
  return columns;
}

std::string move_to(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

ShellMachine::ShellMachine(host::posix::Os& os, std::string dir, Session& session,
                           const KeyTable& table, uint16_t stop_key)
    : os_(os),
      dir_(std::move(dir)),
      session_(session),
      table_(table),
      stop_key_(stop_key),
      model_(initial_rows(), initial_columns(), table.utf8()),
      machine_(store_.store(), *this, *this, machine::Options{stop_key}) {}

ShellMachine::~ShellMachine() {
  if (watch_ >= 0) (void)os_.close(watch_);
}

bool ShellMachine::connect() {
  // The first answer comes at once: no digest names an empty text.
  return ask_for_change();
}

bool ShellMachine::ask_for_change() {
  watch_ = wire::connect_resident(os_, dir_, kConnectTimeoutMs);
  if (watch_ < 0) return false;
  wire::Hello hello;
  hello.kind = wire::Kind::kAdmin;
  const std::string command = store_after_command({digest_, getpid()});
  std::strncpy(hello.command, command.c_str(), sizeof hello.command - 1);
  // The answer may take as long as the store stays as it is.
  if (!os_.set_timeouts(watch_, 0).ok() ||
      !wire::send_message(os_, watch_, &hello, sizeof hello, nullptr, 0)) {
    (void)os_.close(watch_);
    watch_ = -1;
    return false;
  }
  answer_.clear();
  return true;
}

void ShellMachine::typed_sent() {
  for (const std::string& command : played_) tell_played(command);
  played_.clear();
}

void ShellMachine::tell_played(const std::string& command) {
  if (gone_) return;
  const int sock = wire::connect_resident(os_, dir_, kConnectTimeoutMs);
  if (sock < 0) return;
  wire::Hello hello;
  hello.kind = wire::Kind::kAdmin;
  std::strncpy(hello.command, command.c_str(), sizeof hello.command - 1);
  (void)wire::send_message(os_, sock, &hello, sizeof hello, nullptr, 0);
  (void)os_.close(sock);
}

void ShellMachine::descriptor_ready(int64_t) {
  char buffer[65536];
  host::posix::SysResult n =
      os_.receive(watch_, buffer, sizeof buffer, host::posix::Receive::kWait);
  if (n.ok() && n.value > 0) {
    answer_.append(buffer, static_cast<size_t>(n.value));
    return;
  }
  (void)os_.close(watch_);
  watch_ = -1;
  if (!answer_.starts_with(kRunsAnswer) && !answer_.starts_with(kStoreAnswer))
    return resident_gone();
  if (answer_.starts_with(kRunsAnswer)) {
    take_runs(std::string_view(answer_).substr(1));
  } else {
    const std::string image = answer_.substr(1);
    machine_.store_changing();
    if (!store_.load(image)) return resident_gone();
    digest_ = image_digest(image);
  }
  update_wanted();
  if (!ask_for_change()) resident_gone();
}

// Lines "run SLOT CLIENT" and "ended CLIENT": the MacroRuns of clients
// started in this terminal.
void ShellMachine::take_runs(std::string_view lines) {
  while (!lines.empty()) {
    const size_t end = std::min(lines.find('\n'), lines.size());
    const std::string line(lines.substr(0, end));
    lines.remove_prefix(std::min(end + 1, lines.size()));
    int slot = 0;
    unsigned client = 0;
    if (std::sscanf(line.c_str(), "run %d %u", &slot, &client) == 2) {
      machine_.request_run(slot, client);
      tcflag_t modes = 0;
      const bool known = std::any_of(settling_.begin(), settling_.end(),
                                     [&](const Settling& s) { return s.client == client; });
      if (client != 0 && !known && session_.command_modes(modes))
        settling_.push_back({client, modes & kLineModes, -1});
    } else if (std::sscanf(line.c_str(), "ended %u", &client) == 1) {
      auto s = std::find_if(settling_.begin(), settling_.end(),
                            [&](const Settling& s) { return s.client == client; });
      if (s == settling_.end()) {
        machine_.client_ended(client);
      } else {
        s->until_ms = Session::now_ms() + kSettleMs;
      }
    }
  }
}

// Settled: the modes have changed since the client ran, or the command has
// the terminal in modes of its own (not canonical with echo), or the wait
// is over.
bool ShellMachine::settled(const Settling& s, int64_t now_ms) const {
  tcflag_t modes = 0;
  if (now_ms >= s.until_ms || !session_.command_modes(modes)) return true;
  modes &= kLineModes;
  return modes != s.modes || (modes != kLineModes && session_.command_in_front());
}

bool ShellMachine::settle_runs(int64_t now_ms) {
  bool waiting = false;
  for (auto s = settling_.begin(); s != settling_.end();) {
    if (s->until_ms < 0) {
      ++s;
    } else if (settled(*s, now_ms)) {
      machine_.client_ended(s->client);
      s = settling_.erase(s);
    } else {
      waiting = true;
      ++s;
    }
  }
  return waiting;
}

void ShellMachine::resident_gone() {
  if (gone_) return;
  gone_ = true;
  machine_.stop();
  session_.to_user(kGoneText);
  session_.set_wanted({});
}

void ShellMachine::update_wanted() {
  running_ = machine_.running();
  if (gone_) return;
  if (running_) return session_.want_all_keys();
  std::vector<uint16_t> wanted{stop_key_};
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    const SlotRecord& s = store_.store().slot(i);
    if (s.length == 0 || s.key == protocol::kNoKey || s.key == 0) continue;
    // An accelerator is pressed as its Alt form.
    const uint16_t alt = keys::alt_form(s.key);
    wanted.push_back(alt != protocol::kNoKey ? alt : s.key);
  }
  session_.set_wanted(wanted);
}

bool ShellMachine::user_key(uint16_t key) {
  if (gone_) return false;
  const bool swallowed = machine_.user_key(key) == machine::KeyUse::kSwallow;
  if (machine_.running() != running_) update_wanted();
  return swallowed;
}

int64_t ShellMachine::work(int64_t now_ms) {
  const bool settling = settle_runs(now_ms);
  machine::Wait wait = machine::Wait::kIdle;
  for (int i = 0; i < 64; ++i) {
    wait = machine_.step();
    if (wait != machine::Wait::kMore) break;
  }
  if (machine_.running() != running_) update_wanted();
  switch (wait) {
    case machine::Wait::kMore:
      return 0;
    case machine::Wait::kTypedRead:
      return kReadCheckMs;
    case machine::Wait::kTicks:
      return settling ? kSettleCheckMs : kTickMs;
    default:
      return settling ? kSettleCheckMs : -1;
  }
}

bool ShellMachine::type(uint16_t key) {
  if (session_.unread_input() >= kTypeAhead) return false;
  // A key the terminal cannot send is not typed; the run goes on.
  session_.to_command(table_.bytes_for(key, session_.cursor_keys()));
  return true;
}

bool ShellMachine::typed_all_read() const {
  return session_.unread_input() == 0;
}

void ShellMachine::read_chars(int column, int row, std::span<uint8_t> into) const {
  for (size_t i = 0; i < into.size(); ++i)
    into[i] = model_.cp437_at(column + static_cast<int>(i), row);
}

// The command's output goes on into the model while the box is up, and
// reaches the user's terminal when the model is painted back.
bool ShellMachine::open_box(const machine::BoxArea&) {
  session_.hold_output(true);
  return true;
}

void ShellMachine::put_chars(int column, int row, std::span<const uint8_t> chars,
                             machine::Shade shade) {
  std::string out =
      "\x1b"
      "7" +
      move_to(row, column);
  out += shade == machine::Shade::kSelected ? "\x1b[0;7m" : "\x1b[0m";
  for (uint8_t c : chars) out += table_.glyph(c);
  session_.to_user(out +
                   "\x1b[0m\x1b"
                   "8");
}

void ShellMachine::close_box() {
  session_.hold_output(false);
  session_.to_user(model_.repaint());
}

uint32_t ShellMachine::ticks() const {
  return static_cast<uint32_t>(Session::now_ms() * 182 / 10000);
}

}  // namespace halyard::shell
