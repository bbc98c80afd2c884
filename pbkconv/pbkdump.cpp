// pbkdump FILE: lists a phone-book file in index order and checks its
// structure. A host tool: it reads the file itself.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/host.h"
#include "pbkconv/phone_book.h"

namespace {

constexpr int kExitListed = 0;
constexpr int kExitUnreadable = 1;  // also for a damaged file
constexpr int kExitUsage = 2;

// Appends the file to data in pieces of up to 64 KB. A read of zero bytes ends the loop normally;
// a failed read ends it too, and got tells the two apart afterwards.
bool read_file(host::Host& h, const char* path, std::vector<uint8_t>& data) {
  const host::Result<host::File> opened = h.open(path, host::Open::kRead);
  if (!opened.ok()) return false;
  uint8_t buffer[65536];
  host::Result<size_t> got;
  while ((got = h.read(opened.value, buffer, sizeof buffer)).ok() && got.value > 0)
    data.insert(data.end(), buffer, buffer + got.value);
  // The file is closed after a failed read too, and a failed close also makes the result false.
  const bool closed = h.close(opened.value).ok();
  return got.ok() && closed;
}

}  // namespace

int main(int argc, char** argv) {
  host::Host& h = host::system_host();
  if (argc != 2) {
    host::write_text(h, "Usage: pbkdump FILE\n");
    return kExitUsage;
  }
  std::vector<uint8_t> data;
  if (!read_file(h, argv[1], data)) {
    host::write_text(h, std::string("pbkdump: cannot read ") + argv[1] + "\n");
    return kExitUnreadable;
  }
  const pbkconv::CheckedBook checked = pbkconv::read_phone_book(data);
  // A result without Damage is taken to hold the PhoneBook, so this test must come before the
  // std::get below, which throws on the wrong alternative.
  if (const auto* damage = std::get_if<pbkconv::Damage>(&checked)) {
    host::write_text(h,
                     std::string(argv[1]) + ": damaged phone-book file: " + damage->problem + "\n");
    return kExitUnreadable;
  }
  host::write_text(h, pbkconv::dump_text(argv[1], std::get<pbkconv::PhoneBook>(checked)));
  return kExitListed;
}
