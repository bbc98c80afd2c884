// pbkdump FILE: lists a phone-book file in index order and checks its
// structure. A host tool: it reads the file itself.
#include <fcntl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/posix/os.h"
#include "pbkconv/phone_book.h"

namespace {

bool read_file(host::posix::Os& h, const char* path, std::vector<uint8_t>& data) {
  host::posix::SysResult opened = h.open(host::posix::kCurrentDir, path, O_RDONLY, 0);
  if (!opened.ok()) return false;
  const int fd = static_cast<int>(opened.value);
  uint8_t buffer[65536];
  host::posix::SysResult got;
  while ((got = h.read(fd, buffer, sizeof buffer)).ok() && got.value > 0)
    data.insert(data.end(), buffer, buffer + got.value);
  h.close(fd);
  return got.ok();
}

}  // namespace

int main(int argc, char** argv) {
  host::posix::Os& h = host::posix::system_os();
  if (argc != 2) {
    host::posix::write_text(h, "Usage: pbkdump FILE\n");
    return 2;
  }
  std::vector<uint8_t> data;
  if (!read_file(h, argv[1], data)) {
    host::posix::write_text(h, std::string("pbkdump: cannot read ") + argv[1] + "\n");
    return 1;
  }
  const pbkconv::PhoneBook book = pbkconv::read_phone_book(data);
  if (!book.ok) {
    host::posix::write_text(h, std::string(argv[1]) + ": damaged phone-book file: " + book.problem + "\n");
    return 1;
  }
  host::posix::write_text(h, pbkconv::dump_text(argv[1], book));
  return 0;
}
