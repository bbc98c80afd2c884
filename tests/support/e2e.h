// Running the built programs from tests: a private resident, and a child
// process with scripted standard input.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/scratch.h"

namespace e2e {

using Env = std::vector<std::pair<std::string, std::string>>;

// Path of a built program ("keystow", "halyard", ...).
std::string bin(const std::string& name);
// Path of a file in the source tree ("examples/MAIN.ksm").
std::string source_path(const std::string& relative);

// Scratch directories, as every test has them.
using support::TempDir;
using support::WorkingDirectory;

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;  // standard input (a pipe)
  std::string cwd;    // working directory; empty = the test's
  Env env;            // added to (or replacing in) the environment
  bool tty = false;   // standard input and output on a pseudo-terminal
  // Typed after input: each text is sent once the output so far holds its
  // prompt (and a short pause, so a program can switch its terminal first).
  std::vector<std::pair<std::string, std::string>> dialogue;
  int timeout_ms = 20000;
};

RunResult run(const std::vector<std::string>& argv, const RunOptions& options = {});

// A resident of its own, in a directory of its own, stopped at the end.
class PrivateResident {
 public:
  explicit PrivateResident(const std::vector<std::string>& options = {});
  ~PrivateResident();
  PrivateResident(const PrivateResident&) = delete;
  PrivateResident& operator=(const PrivateResident&) = delete;

  const std::string& dir() const { return dir_; }
  // HALYARD_DIR for this resident.
  Env env() const { return {{"HALYARD_DIR", dir_}}; }
  // Runs `halyard args...` against this resident.
  RunResult halyard(const std::vector<std::string>& args) const;
  // Runs a program against this resident; options.env gets HALYARD_DIR.
  RunResult run(const std::vector<std::string>& argv, RunOptions options = {}) const;
  void stop();

 private:
  TempDir home_;
  std::string dir_;
  bool running_ = false;
};

}  // namespace e2e
