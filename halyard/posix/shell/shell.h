// `halyard shell`: a command on a pseudo-terminal of its own, the user's
// terminal passed to it byte for byte, with the macro machine reading the
// user's keys and typing into it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/posix/os.h"

namespace halyard::shell {

inline constexpr uint16_t kDefaultStopKey = 0x1D;  // Ctrl-]

struct ShellOptions {
  uint16_t stop_key = kDefaultStopKey;
  int64_t hold_ms = 50;
  std::vector<std::string> command;  // empty: $SHELL, else /bin/sh
};

// What is wrong with the words after `shell`; empty when nothing is.
std::string parse_shell_options(std::span<const std::string> args, ShellOptions& options);

// Runs the command until it ends; its exit status (128 + the signal that
// ended it), or 1 when no resident is loaded in dir or the terminal
// cannot be made.
int run_shell(host::posix::Os& os, const std::string& dir, const ShellOptions& options);

}  // namespace halyard::shell
