/*
 * Passes the command line, without the program name, first to the option check and then to the
 * converter; whichever of them answers gives the exit status.
 */
#include "aptconv/aptconv.h"
#include "host/host.h"
#include "host/posix/info_options.h"

namespace {

constexpr host::posix::ProgramInfo kInfo{
    "aptconv",
    "Usage: aptconv [file]\n"
    "       aptconv --help | --version\n"
    "Converts the weekly data file (a file called WEEKLY.DAT) into WEEKLY.APT\n"
    "in the current directory, leaving out the records marked as dropped.\n"
    "Without exactly one argument the name is asked for.\n"
    "Exit status: 0 the conversion is done, or the answer was empty; 1 any\n"
    "error, or input ended at the prompt.\n"
    "Manual page: aptconv(1).\n"};

}  // namespace

int main(int argc, char** argv) {
  // The count is held at 0 when argc is 0, so that argv + 1 is never read.
  const host::Args args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
  host::Host& host = host::system_host();
  if (const auto status = host::posix::info_option(host, args, kInfo)) return *status;
  return aptconv::run(host, args);
}
