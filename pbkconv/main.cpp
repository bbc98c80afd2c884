/*
 * Starts the converter on a POSIX host: the information options are answered first; otherwise a
 * link over the system's calls is wrapped in a binding and passed to run, whose result becomes the
 * exit status.
 */
#include <cstddef>

#include "binding/posix/link/host_link.h"
#include "host/host.h"
#include "host/posix/info_options.h"
#include "host/posix/os.h"
#include "pbkconv/pbkconv.h"

namespace {

constexpr host::posix::ProgramInfo kInfo{
    "pbkconv",
    "Usage: pbkconv [input [output [mode]]]\n"
    "       pbkconv --help | --version\n"
    "Converts the text file input into the phone-book file output.pbk, with an\n"
    "index in alphabetical order; mode y reads every line as an entry, n reads\n"
    "entries of several lines. What is not given is asked for. The resident,\n"
    "halyard, must be loaded.\n"
    "Exit status: 0 the conversion ran to its end, 1 halyard is not loaded, the\n"
    "work area cannot be had, a read or a write failed, or input ended.\n"
    "Manual page: pbkconv(1).\n"};

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program name; with argc 0 the length is 0, not -1 turned into a huge size_t.
  const host::Args args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
  host::Host& host = host::system_host();
  if (const auto status = host::posix::info_option(host, args, kInfo)) return *status;
  host::posix::HostLink link(host::posix::system_os());
  binding::Binding b(link);
  return pbkconv::run(b, host, args);
}
