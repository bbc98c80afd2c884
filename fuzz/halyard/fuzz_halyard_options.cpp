// The resident's option rules on any text: a fail rule that either
// resident's command line takes writes back as the same rule, read as
// typed; a number read is never more than its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "halyard/core/options.h"
#include "keys/sink.h"

namespace {

bool same(const halyard::FailRule& a, const halyard::FailRule& b) {
  return a.service == b.service && a.nth == b.nth && a.status == b.status;
}

void check_round_trip(std::string_view text, halyard::WordCase word_case) {
  halyard::FailRule rule;
  if (!halyard::parse_fail_rule(text, word_case, rule)) return;
  char buffer[64];
  keys::BufferSink out(buffer);
  halyard::write_fail_rule(out, rule);
  halyard::FailRule again;
  if (out.overflowed() || !halyard::parse_fail_rule(out.view(), halyard::WordCase::kExact, again) ||
      !same(rule, again))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_round_trip(text, halyard::WordCase::kExact);
  check_round_trip(text, halyard::WordCase::kAnyCase);
  uint32_t value = 0;
  const uint32_t bound = size > 0 ? static_cast<uint32_t>(data[0]) << 24 | 0xFFFFFF : 0;
  if (halyard::parse_number(text, bound, value) && value > bound) std::abort();
  return 0;
}
