// Any input text, in either mode, converts without a crash into a file
// whose structure holds, with every entry fitting its display lines.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "binding/binding.h"
#include "host/posix/fake_host.h"
#include "pbkconv/entries.h"
#include "pbkconv/pbkconv.h"
#include "pbkconv/posix/phone_book.h"
#include "tests/support/resident_link.h"

namespace {

// One resident for the whole run, with the files in its scratch directory.
support::LocalResident& world() {
  static support::LocalResident resident;
  return resident;
}

int convert(support::LocalResident& w, const char* mode) {
  const std::unique_ptr<support::ResidentLink> link = w.connect();
  binding::Binding b(*link);
  host::FakeHost console;
  const char* args[] = {"in.txt", "out", mode};
  return pbkconv::run(b, console, args);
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
  support::LocalResident& w = world();
  // The first byte chooses the mode; the rest is the input file.
  w.dir().write("in.txt", std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  if (convert(w, data[0] & 1 ? "n" : "y") != 0) abort();
  const std::string file = w.dir().read("out.pbk");
  const pbkconv::CheckedBook checked = pbkconv::read_phone_book(
      std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  const auto* book = std::get_if<pbkconv::PhoneBook>(&checked);
  if (book == nullptr) abort();
  for (const pbkconv::PhoneBookEntry& entry : book->entries)
    if (!entry_fits(entry.text)) abort();
  w.dir().remove("out.pbk");
  return 0;
}
