// A real terminal for end-to-end tests: a tmux server of the test's own,
// one window per session, keys sent as bytes and the screen read back.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace shell_e2e {

class TmuxServer {
 public:
  explicit TmuxServer(const std::string& dir);
  ~TmuxServer();
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // Starts a session running the shell command line, with env added.
  bool start(const std::string& session, const std::string& command, const e2e::Env& env,
             int columns = 80, int rows = 25);
  // Bytes as the terminal's keyboard sends them.
  bool send_bytes(const std::string& session, const std::string& bytes);
  // The screen, wrapped lines joined.
  std::string screen(const std::string& session);
  bool resize(const std::string& session, int columns, int rows);
  // The terminal device the session's window runs on.
  std::string tty(const std::string& session);
  // Waits until the screen satisfies done; false after the timeout.
  bool wait_for(const std::string& session, const std::function<bool(const std::string&)>& done,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(8000));

 private:
  e2e::RunResult tmux(std::vector<std::string> args);
  std::string socket_;
};

}  // namespace shell_e2e
