// Any source text of up to 16384 bytes, compiled by the loader's compiler
// into a resident: the macro file that `halyard slots` prints compiles back
// to the same descriptions, keys and bodies. A body that the view says it
// cannot write is left empty by that file; a file that the loader would not
// read whole is not compiled again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "keystow/source_text.h"
#include "tests/halyard/round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > keystow::kSourceSize) return -1;
  const round_trip::Outcome outcome =
      round_trip::check(std::string_view(reinterpret_cast<const char*>(data), size));
  if (outcome.difference.empty()) return 0;
  std::fprintf(stderr, "%s\n--- text:\n%s\n", outcome.difference.c_str(), outcome.text.c_str());
  std::abort();
}
