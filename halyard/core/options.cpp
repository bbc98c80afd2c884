#include "halyard/core/options.h"

#include "halyard/core/macro_store.h"
#include "halyard/core/views.h"
#include "host/ascii.h"
#include "host/text.h"
#include "protocol/services.h"

namespace halyard {
namespace {

constexpr std::string_view kServicePrefix = "Service";

// The digits that write_decimal gives: no leading zero.
bool is_plain_decimal(std::string_view digits) {
  return digits.size() == 1 || (!digits.empty() && digits[0] != '0');
}

bool parse_service(std::string_view text, WordCase word_case, uint16_t& number);

}  // namespace

bool same_word(std::string_view a, std::string_view b, WordCase word_case) {
  if (a.size() != b.size()) return false;
  const bool fold = word_case == WordCase::kAnyCase;
  for (size_t i = 0; i < a.size(); ++i)
    if ((fold ? host::ascii_upper(a[i]) : a[i]) != (fold ? host::ascii_upper(b[i]) : b[i]))
      return false;
  return true;
}

bool starts_with_word(std::string_view text, std::string_view prefix, WordCase word_case) {
  return text.size() >= prefix.size() &&
         same_word(text.substr(0, prefix.size()), prefix, word_case);
}

bool parse_number(std::string_view text, uint32_t max, uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > max) return false;
  value = static_cast<uint32_t>(n);
  return true;
}

bool parse_fail_rule(std::string_view text, WordCase word_case, FailRule& rule) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return false;
  const size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  FailRule parsed;
  uint32_t nth = 0, status = 0;
  if (!parse_service(text.substr(0, first), word_case, parsed.service)) return false;
  if (!parse_number(text.substr(first + 1, second - first - 1), 0xFFFFFFFF, nth) || nth == 0)
    return false;
  if (!parse_number(text.substr(second + 1), 0xFFFF, status)) return false;
  parsed.nth = nth;
  parsed.status = static_cast<uint16_t>(status);
  rule = parsed;
  return true;
}

namespace {

bool parse_service(std::string_view text, WordCase word_case, uint16_t& number) {
  for (const protocol::ServiceInfo& s : protocol::kNamedServices) {
    if (same_word(text, s.name, word_case)) {
      number = s.number;
      return true;
    }
  }
  const bool prefixed = starts_with_word(text, kServicePrefix, word_case);
  const std::string_view digits = prefixed ? text.substr(kServicePrefix.size()) : text;
  uint32_t value = 0;
  if (!parse_number(digits, 0xFFFF, value)) return false;
  // Behind the prefix, only the name that the views give an unnamed service.
  if (prefixed && (protocol::named_service(value) != nullptr || !is_plain_decimal(digits)))
    return false;
  number = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

void write_fail_rule(keys::Sink& out, const FailRule& rule) {
  write_service_name(out, rule.service);
  out.put(':');
  host::Text<10> nth;
  out.write(nth.decimal(rule.nth).view());
  out.put(':');
  keys::write_decimal(out, rule.status);
}

uint32_t store_room(uint32_t store_bytes) {
  return store_bytes < MacroStore::kLargestUse ? store_bytes : MacroStore::kLargestUse;
}

}  // namespace halyard
