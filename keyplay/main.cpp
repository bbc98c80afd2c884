/*
 * Drops the program name from the arguments, lets info_option answer first, and otherwise hands
 * keyplay::run a Binding over a HostLink, returning its result as the exit status.
 */
#include "binding/binding.h"
#include "binding/posix/link/host_link.h"
#include "host/host.h"
#include "host/posix/info_options.h"
#include "host/posix/os.h"
#include "keyplay/keyplay.h"

namespace {

constexpr host::posix::ProgramInfo kInfo{
    "keyplay",
    "Usage: keyplay description\n"
    "       keyplay --help | --version\n"
    "Runs the stored macro whose description matches the argument (blanks\n"
    "around the stored one removed, A to Z as a to z) in the resident,\n"
    "halyard, which must be loaded.\n"
    "Exit status: 0 a macro was run, 1 halyard is not loaded, 2 not exactly\n"
    "one argument, 3 no slot has that description.\n"
    "Manual page: keyplay(1).\n"};

}  // namespace

int main(int argc, char** argv) {
  // An argc of 0 gives an empty list; without the test, -1 would turn into a huge size_t.
  const host::Args args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
  host::Host& host = host::system_host();
  // Tests whether a status is present, not its value, so a status of 0 also ends the program here,
  // before the link is made.
  if (const auto status = host::posix::info_option(host, args, kInfo)) return *status;
  host::posix::HostLink link(host::posix::system_os());
  binding::Binding b(link);
  return keyplay::run(b, host, args);
}
