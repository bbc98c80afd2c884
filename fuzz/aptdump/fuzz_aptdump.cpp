// Any bytes as a weekly data file, as an appointment file or as the shape
// decides: aptdump's listing never crashes and stays in proportion to the
// file; what it says of a weekly file agrees with the reader that converts,
// and the appointment file so made lists as aptconv writes it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "aptconv/aptconv.h"
#include "aptconv/posix/dump.h"
#include "aptconv/weekly.h"
#include "host/host.h"
#include "tests/aptconv/memory_source.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_aptdump: %s\n", what);
  std::abort();
}

using Bytes = std::span<const uint8_t>;

aptconv::Dump checked_dump(const char* name, Bytes file, std::optional<aptconv::FileKind> kind) {
  aptconv::Dump dump = aptconv::dump_file(name, file, kind);
  if (dump.status != aptconv::kDumpSound && dump.status != aptconv::kDumpFaulty)
    fail("a status that is neither sound nor faulty");
  if (dump.text.empty() || dump.text.back() != '\n') fail("the output does not end a line");
  // A whole record of 56 bytes takes at most five rows of under 100
  // characters and a line of under 160; only the last record, the heading
  // and the summary can take more than their share.
  if (dump.text.size() > 1024 + 12 * file.size()) fail("the output is out of all proportion");
  if (dump.kind == aptconv::FileKind::kWeekly && dump.kept + dump.dropped > dump.records)
    fail("more records kept and dropped than places");
  return dump;
}

// The weekly listing against the reader itself, and the converted file's
// listing: sound, with every kept record in it.
void check_against_the_conversion(const aptconv::Dump& dump, Bytes file) {
  host::Host& host = host::system_host();
  aptconv_test::MemorySource source(host, file.data(), file.size());
  aptconv::Image image(host);
  const aptconv::ReadError error = aptconv::read_weekly(source, image);
  if (dump.conversion_fails != (error != aptconv::ReadError::kNone))
    fail("the listing and the reader disagree on a failure");
  if (error != aptconv::ReadError::kNone) return;
  if (dump.kept != image.kept) fail("the listing and the reader keep different records");
  aptconv::convert_image(image);
  std::vector<uint8_t> apt(image.used());
  host.block_get(image.block(), 0, apt.data(), apt.size());
  const aptconv::Dump of_apt = checked_dump("WEEKLY.APT", apt, std::nullopt);
  if (of_apt.status != aptconv::kDumpSound) fail("the converted file lists as faulty");
  if (of_apt.records != image.kept) fail("the converted file lists other records");
  if (aptconv::kind_by_shape(apt) != aptconv::FileKind::kAppointment)
    fail("the converted file does not have the appointment shape");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the kind is found; the rest is the file.
  const Bytes file(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      check_against_the_conversion(checked_dump("WEEKLY.DAT", file, std::nullopt), file);
      break;
    case 1:
      checked_dump("WEEKLY.APT", file, std::nullopt);
      break;
    default: {
      const aptconv::Dump dump = checked_dump("file", file, std::nullopt);
      if (dump.kind != aptconv::kind_by_shape(file)) fail("the shape gave another kind");
      if (dump.kind == aptconv::FileKind::kWeekly) check_against_the_conversion(dump, file);
      break;
    }
  }
  return 0;
}
