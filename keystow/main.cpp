#include <string_view>

#include "binding/binding.h"
#include "binding/posix/link/host_link.h"
#include "host/host.h"
#include "host/posix/info_options.h"
#include "host/posix/os.h"
#include "keystow/keystow.h"
#include "keystow/posix/check.h"

namespace {

constexpr host::posix::ProgramInfo kInfo{
    "keystow",
    "Usage: keystow [macrofilename]\n"
    "       keystow --check [macrofilename]\n"
    "       keystow --help | --version\n"
    "Loads the macros of macrofilename.ksm (MAIN.ksm without an argument) into\n"
    "the macro store of the resident, halyard, which must be loaded.\n"
    "--check       compiles the file that keystow would load (a full name too)\n"
    "              without a resident and loads nothing; prints\n"
    "              FILE:LINE:COLUMN: warning: ... for each place where the loader\n"
    "              will do something other than it seems.\n"
    "Exit status: 0 done, 1 halyard is not loaded, 2 usage, 3 macro file not\n"
    "found. With --check: 0 nothing to say, 1 warnings, 2 usage, 3 the file\n"
    "cannot be read.\n"
    "Manual page: keystow(1).\n"};

}  // namespace

int main(int argc, char** argv) {
  const host::Args args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
  host::Host& host = host::system_host();
  if (const auto status = host::posix::info_option(host, args, kInfo)) return *status;
  if (!args.empty() && std::string_view(args[0]) == "--check")
    return keystow::run_check(host, args.subspan(1), [](const std::string& note) {
      (void)host::posix::system_os().error_write(note.data(), note.size());
    });
  host::posix::HostLink link(host::posix::system_os());
  binding::Binding b(link);
  return keystow::run(b, host, args);
}
