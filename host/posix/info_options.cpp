/*
 * Answers the two informational options by matching a lone argument and writing the text to the
 * host's console piece by piece.
 */
#include "host/posix/info_options.h"

namespace host::posix {
namespace {

bool write_all(Host& host, std::string_view text) {
  while (!text.empty()) {
    const Result<size_t> written = host.console_write(text.data(), text.size());
    // A write that takes nothing counts as a failure; text would not shrink, and the loop would go
    // on for ever.
    if (!written.ok() || written.value == 0) return false;
    text.remove_prefix(written.value);
  }
  return true;
}

}  // namespace

std::string_view project_version() {
  return HALYARD_VERSION;
}

std::optional<int> info_option(Host& host, Args args, const ProgramInfo& info) {
  if (args.size() != 1) return std::nullopt;
  const std::string_view word = args[0];
  bool ok = true;
  if (word == "--help") {
    ok = write_all(host, info.usage);
  } else if (word == "--version") {
    // The first piece that fails stops the rest and turns the exit status into 1.
    ok = write_all(host, info.name) && write_all(host, " ") && write_all(host, project_version()) &&
         write_all(host, "\n");
  } else {
    return std::nullopt;
  }
  return ok ? 0 : 1;
}

}  // namespace host::posix
