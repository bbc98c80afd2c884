/*
 * Drives a private tmux server by running the tmux program once per operation, with the same
 * socket naming the same server each time. A session must be started before the other calls can
 * name it. Typed bytes take effect asynchronously, so callers poll the captured screen to see the
 * result.
 */
#include "tmux_session.h"

#include <cstdio>
#include <thread>

namespace shell_e2e {

TmuxServer::TmuxServer(const std::string& dir) : socket_(dir + "/tmux.sock") {}

TmuxServer::~TmuxServer() {
  (void)tmux({"kill-server"});
}

e2e::RunResult TmuxServer::tmux(std::vector<std::string> args) {
  // These options must precede the subcommand; -f /dev/null keeps the user's own tmux
  // configuration out.
  args.insert(args.begin(), {TMUX_PROGRAM, "-S", socket_, "-f", "/dev/null"});
  return e2e::run(args);
}

bool TmuxServer::start(const std::string& session, const std::string& command, const e2e::Env& env,
                       int columns, int rows) {
  std::vector<std::string> args = {
      "new-session",       "-d", "-s", session, "-x", std::to_string(columns), "-y",
      std::to_string(rows)};
  for (const auto& [name, value] : env) {
    // Passed per session, because a running server does not take up the environment of later
    // clients.
    args.push_back("-e");
    args.push_back(name + "=" + value);
  }
  args.push_back(command);
  return tmux(args).status == 0;
}

bool TmuxServer::send_bytes(const std::string& session, const std::string& bytes) {
  std::vector<std::string> args = {"send-keys", "-t", session, "-H"};
  // Unsigned matters: a signed 0xc3 would widen to ffffffc3 and be cut to "fff" in the buffer.
  for (unsigned char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", c);
    args.push_back(hex);
  }
  return tmux(args).status == 0;
}

std::string TmuxServer::screen(const std::string& session) {
  return tmux({"capture-pane", "-p", "-J", "-t", session}).out;
}

bool TmuxServer::resize(const std::string& session, int columns, int rows) {
  return tmux({"resize-window", "-t", session, "-x", std::to_string(columns), "-y",
               std::to_string(rows)})
             .status == 0;
}

std::string TmuxServer::tty(const std::string& session) {
  std::string name = tmux({"display-message", "-p", "-t", session, "#{pane_tty}"}).out;
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

bool TmuxServer::wait_for(const std::string& session,
                          const std::function<bool(const std::string&)>& done,
                          std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    // The timeout is checked only between polls, so a slow predicate can overrun it.
    if (done(screen(session))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace shell_e2e
