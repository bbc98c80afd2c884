#include "halyard/posix/shell/shell.h"

#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "binding/posix/link/wire.h"
#include "halyard/posix/daemon.h"
#include "halyard/posix/shell/session.h"
#include "halyard/posix/shell/shell_machine.h"
#include "halyard/posix/shell/terminal_keys.h"

namespace halyard::shell {
namespace {

constexpr char kNotLoadedText[] = "Halyard must be loaded.\n";
constexpr char kClearScreen[] = "\x1b[H\x1b[2J";

std::vector<std::string> command_words(const ShellOptions& options) {
  if (!options.command.empty()) return options.command;
  const char* user_shell = std::getenv("SHELL");
  return {user_shell != nullptr && user_shell[0] != '\0' ? user_shell : "/bin/sh"};
}

// The terminal's erase character: what Backspace sends.
uint8_t erase_character() {
  struct termios t {};
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &t) == 0 && t.c_cc[VERASE] != 0)
    return t.c_cc[VERASE];
  return 0x7F;
}

std::string terminal_codeset() {
  (void)std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "UTF-8";
}

}  // namespace

int run_shell(host::posix::Os& os, const std::string& dir, const ShellOptions& options) {
  std::string answer;
  if (!admin_request(os, dir, "ping", answer) || answer != "ok\n") {
    host::posix::write_text(os, kNotLoadedText);
    return 1;
  }
  const KeyTable table(terminal_codeset(), erase_character());
  Session session(table, options.hold_ms);
  ShellMachine machine(os, dir, session, table, options.stop_key);
  if (!machine.connect()) {
    host::posix::write_text(os, kNotLoadedText);
    return 1;
  }
  // The clients the command starts hand this token to the resident, which
  // passes their MacroRuns to this terminal.
  const std::string token =
      std::string(host::posix::wire::kTerminalVariable) + "=" + std::to_string(getpid());
  if (const int error = session.start(command_words(options), {token}); error != 0) {
    host::posix::write_text(os, std::string("halyard shell: ") + std::strerror(error) + "\n");
    return 1;
  }
  session.to_user(kClearScreen);
  return session.run(&machine);
}

}  // namespace halyard::shell
