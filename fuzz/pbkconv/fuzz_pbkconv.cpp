// Any input text, in either mode, converts without a crash into a file
// whose structure holds, with every entry fitting its display lines.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "binding/binding.h"
#include "binding/local_link.h"
#include "halyard/resident.h"
#include "host/posix/fake_host.h"
#include "pbkconv/entries.h"
#include "pbkconv/pbkconv.h"
#include "pbkconv/phone_book.h"

namespace {

struct World {
  World() : resident(host::posix::system_os(), halyard::Options{}) {
    char pattern[] = "/tmp/fuzz-pbkconv-XXXXXX";
    dir = ::mkdtemp(pattern);
    dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  }
  ~World() {
    ::unlinkat(dir_fd, "in.txt", 0);
    ::unlinkat(dir_fd, "out.pbk", 0);
    ::close(dir_fd);
    ::rmdir(dir.c_str());
  }
  std::string dir;
  int dir_fd = -1;
  halyard::Resident resident;
};

World& world() {
  static World w;
  return w;
}

void put(int dir_fd, const char* name, const uint8_t* data, size_t size) {
  const int fd = ::openat(dir_fd, name, O_CREAT | O_WRONLY | O_TRUNC, 0600);
  if (fd < 0) abort();
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  ::close(fd);
}

std::vector<uint8_t> get(int dir_fd, const char* name) {
  std::vector<uint8_t> bytes;
  const int fd = ::openat(dir_fd, name, O_RDONLY);
  if (fd < 0) return bytes;
  uint8_t buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  ::close(fd);
  return bytes;
}

int convert(World& w, const char* mode) {
  auto session = w.resident.open_session(::dup(w.dir_fd));
  auto link = std::make_unique<binding::LocalLink>([&](binding::Registers& regs, uint8_t* segment) {
    w.resident.dispatch(*session, regs, segment);
  });
  halyard::write_memory_image(link->memory().data());
  binding::Binding b(*link);
  host::FakeHost console;
  const char* args[] = {"in.txt", "out", mode};
  const int status = pbkconv::run(b, console, args);
  w.resident.release(*session);
  return status;
}

bool entry_fits(const std::vector<uint8_t>& text) {
  static std::vector<uint8_t> memory(binding::kSegmentSize);
  binding::Segment seg(memory.data());
  std::copy(text.begin(), text.end(), seg.at(0x100));
  return pbkconv::line_fits(seg, 0x100, static_cast<int>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& w = world();
  // The first byte chooses the mode; the rest is the input file.
  put(w.dir_fd, "in.txt", data + 1, size - 1);
  if (convert(w, data[0] & 1 ? "n" : "y") != 0) abort();
  const std::vector<uint8_t> file = get(w.dir_fd, "out.pbk");
  const pbkconv::CheckedBook checked = pbkconv::read_phone_book(file);
  const auto* book = std::get_if<pbkconv::PhoneBook>(&checked);
  if (book == nullptr) abort();
  for (const pbkconv::PhoneBookEntry& entry : book->entries)
    if (!entry_fits(entry.text)) abort();
  ::unlinkat(w.dir_fd, "out.pbk", 0);
  return 0;
}
