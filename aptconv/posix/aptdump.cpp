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

namespace {

bool read_file(host::Host& h, const char* path, std::vector<uint8_t>& data) {
  const host::Result<host::File> opened = h.open(path, host::Open::kRead);
  if (!opened.ok()) return false;
  std::vector<uint8_t> buffer(65536);
  host::Result<size_t> got;
  while ((got = h.read(opened.value, buffer.data(), buffer.size())).ok() && got.value > 0)
    data.insert(data.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(got.value));
  const bool closed = h.close(opened.value).ok();
  return got.ok() && closed;
}

// The kind that an option asks for; nothing for a word that is no option.
std::optional<aptconv::FileKind> chosen_kind(std::string_view word) {
  if (word == "--dat") return aptconv::FileKind::kWeekly;
  if (word == "--apt") return aptconv::FileKind::kAppointment;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  host::Host& h = host::system_host();
  const std::optional<aptconv::FileKind> chosen = argc == 3 ? chosen_kind(argv[1]) : std::nullopt;
  if (argc != 2 && !chosen) {
    host::write_text(h, "Usage: aptdump [--dat | --apt] FILE\n");
    return aptconv::kDumpUsage;
  }
  const char* name = argv[argc - 1];
  std::vector<uint8_t> data;
  if (!read_file(h, name, data)) {
    host::write_text(h, std::string("aptdump: cannot read ") + name + "\n");
    return aptconv::kDumpFaulty;
  }
  const aptconv::Dump dump = aptconv::dump_file(name, data, chosen);
  host::write_text(h, dump.text);
  return dump.status;
}
