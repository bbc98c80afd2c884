// aptdump [--dat | --apt] FILE: lists the records of a weekly data file or
// of an appointment file, field by field, with what aptconv does with them.
// A host tool: it reads the file itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aptconv/posix/dump.h"
#include "host/host.h"
#include "host/posix/info_options.h"
#include "host/posix/whole_file.h"

namespace {

constexpr host::posix::ProgramInfo kInfo{
    "aptdump",
    "Usage: aptdump [--dat | --apt] FILE\n"
    "       aptdump --help | --version\n"
    "Lists the records of a weekly data file (WEEKLY.DAT) or of an appointment\n"
    "file (WEEKLY.APT) field by field, with what aptconv does with each. The\n"
    "kind follows from a .DAT or .APT name, else from the file's shape; --dat\n"
    "or --apt chooses it.\n"
    "Exit status: 0 listed, and as aptconv reads or writes it; 1 not so, or\n"
    "the file cannot be read; 2 usage.\n"
    "Manual page: aptdump(1).\n"};

// The kind that an option asks for; nothing for a word that is no option.
std::optional<aptconv::FileKind> chosen_kind(std::string_view word) {
  if (word == "--dat") return aptconv::FileKind::kWeekly;
  if (word == "--apt") return aptconv::FileKind::kAppointment;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  host::Host& h = host::system_host();
  const host::Args args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
  if (const auto status = host::posix::info_option(h, args, kInfo)) return *status;
  const std::optional<aptconv::FileKind> chosen = argc == 3 ? chosen_kind(argv[1]) : std::nullopt;
  if (argc != 2 && !chosen) {
    host::write_text(h, "Usage: aptdump [--dat | --apt] FILE\n");
    return aptconv::kDumpUsage;
  }
  const char* name = argv[argc - 1];
  std::vector<uint8_t> data;
  if (const host::Status read = host::posix::read_whole_file(h, name, data); !read.ok()) {
    host::write_text(
        h, std::string("aptdump: cannot read ") + name + ": " + host::posix::reason(read) + "\n");
    return aptconv::kDumpFaulty;
  }
  const aptconv::Dump dump = aptconv::dump_file(name, data, chosen);
  host::write_text(h, dump.text);
  return dump.status;
}
