// pbkdump FILE: lists a phone-book file in index order and checks its
// structure. A host tool: it reads the file itself.
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "pbkconv/posix/dump.h"

namespace {

bool read_file(host::Host& h, const char* path, std::vector<uint8_t>& data) {
  const host::Result<host::File> opened = h.open(path, host::Open::kRead);
  if (!opened.ok()) return false;
  uint8_t buffer[65536];
  host::Result<size_t> got;
  while ((got = h.read(opened.value, buffer, sizeof buffer)).ok() && got.value > 0)
    data.insert(data.end(), buffer, buffer + got.value);
  const bool closed = h.close(opened.value).ok();
  return got.ok() && closed;
}

}  // namespace

int main(int argc, char** argv) {
  host::Host& h = host::system_host();
  if (argc != 2) {
    host::write_text(h, "Usage: pbkdump FILE\n");
    return pbkconv::kDumpUsage;
  }
  std::vector<uint8_t> data;
  if (!read_file(h, argv[1], data)) {
    host::write_text(h, std::string("pbkdump: cannot read ") + argv[1] + "\n");
    return pbkconv::kDumpDamaged;
  }
  const pbkconv::Dump dump = pbkconv::dump_phone_book(argv[1], data);
  host::write_text(h, dump.text);
  return dump.status;
}
