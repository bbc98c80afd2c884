/*
 * Wraps the core's rule parser and text writers for callers that work with strings: rules are read
 * in exact word case, and output is gathered in a sink local to each call.
 */
#include "halyard/posix/resident_options.h"

#include "halyard/core/options.h"
#include "halyard/core/views.h"
#include "keys/posix/string_sink.h"

namespace halyard {

bool parse_fail_rule(const std::string& text, FailRule& rule) {
  return parse_fail_rule(text, WordCase::kExact, rule);
}

std::string fail_rule_text(const FailRule& rule) {
  keys::StringSink out;
  write_fail_rule(out, rule);
  return out.text();
}

std::string service_name(uint16_t number) {
  keys::StringSink out;
  write_service_name(out, number);
  return out.text();
}

}  // namespace halyard
