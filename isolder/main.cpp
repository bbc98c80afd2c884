/*
 * Takes the comparison to a POSIX command line: an information option ends the run with its own
 * status, and otherwise the result of the comparison is the exit status.
 */
#include "host/host.h"
#include "host/posix/info_options.h"
#include "isolder/isolder.h"

namespace {

constexpr host::posix::ProgramInfo kInfo{
    "isolder",
    "Usage: isolder file reference\n"
    "       isolder --help | --version\n"
    "Tells a script whether file was last written before reference; it prints\n"
    "nothing.\n"
    "Exit status: 1 file is strictly older than reference; 0 in every other\n"
    "case (as new or newer, a file missing or unreadable, a wildcard in a\n"
    "name, fewer than two names).\n"
    "Manual page: isolder(1).\n"};

}  // namespace

int main(int argc, char** argv) {
  // An argc of 0 gives an empty list; -1 would convert to a huge size_t.
  const host::Args args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
  host::Host& host = host::system_host();
  if (const auto status = host::posix::info_option(host, args, kInfo)) return *status;
  return isolder::run(host, args);
}
