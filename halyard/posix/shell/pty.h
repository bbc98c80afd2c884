// The user's terminal and the command's pseudo-terminal.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace halyard::shell {

// The user's terminal in raw mode while it lives, and whenever restore()
// is not called: the saved state goes back at exit and on fatal signals.
class RawTerminal {
 public:
  // False when standard input is no terminal (nothing to restore).
  bool enter();
  void restore();
  bool active() const;
  const struct termios& saved() const;
};

struct Child {
  pid_t pid = -1;
  int master = -1;
  // Our own hold of the other side: its input queue is what the command
  // has not read yet.
  int slave = -1;
};

// Starts argv on a new pseudo-terminal, with the user's terminal settings
// and window size when there is one, and extra environment words. Returns
// the error number on failure, 0 on success.
int spawn_on_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const struct termios* settings, Child& child);

// Copies the window size of standard input to the pseudo-terminal.
void pass_window_size(int master);

}  // namespace halyard::shell
