// Any brace word of up to 16 bytes: the name index finds the keyword, the
// control-key name and the extended-key name that a scan of each table
// finds first, or none where the scan finds none.
#include <cstdint>
#include <cstdlib>

#include "tests/keystow/name_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16) return -1;
  if (keystow::testing::index_tables(data, size) != keystow::testing::scan_tables(data, size))
    std::abort();
  return 0;
}
