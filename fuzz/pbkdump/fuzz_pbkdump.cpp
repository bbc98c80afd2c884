// Any bytes as a phone-book file: pbkdump's check and listing never crash,
// end every line, and say no more than the file can hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "pbkconv/posix/dump.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_pbkdump: %s\n", what);
  std::abort();
}

const std::string kName = "book.pbk";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pbkconv::Dump dump = pbkconv::dump_phone_book(kName, std::span<const uint8_t>(data, size));
  if (dump.status != pbkconv::kDumpListed && dump.status != pbkconv::kDumpDamaged)
    fail("a status that is neither listed nor damaged");
  if (dump.text.empty() || dump.text.back() != '\n') fail("the output does not end a line");
  if (dump.text.compare(0, kName.size() + 2, kName + ": ") != 0)
    fail("the output does not start with the file's name");
  // Every entry byte is shown once, at most as \xNN or as a line end and
  // the indent of the next line; the rest is a line or two of counts.
  if (dump.text.size() > 256 + 8 * size) fail("the output is out of all proportion to the file");
  return 0;
}
