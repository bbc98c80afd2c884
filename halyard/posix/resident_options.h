// What the POSIX resident runs with, and the option rules in the words of
// its command line: names and prefixes compare as typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "halyard/core/core.h"

namespace halyard {

struct Options {
  uint32_t store_bytes = 65535;
  bool trace = false;
  std::vector<FailRule> fails;
  // The logs keep their most recent records within these bounds: calls,
  // runs, and bytes of the bodies that ran.
  size_t trace_records = 100000;
  size_t played_records = 20000;
  size_t played_bytes = size_t{1} << 20;
};

// Parses "NAME:N:STATUS" (NAME a service name or number). False when malformed.
bool parse_fail_rule(const std::string& text, FailRule& rule);
// "NAME:N:STATUS" as parse_fail_rule reads it.
std::string fail_rule_text(const FailRule& rule);
// The name of a service ("FileOpen"), or "Service<N>" when it has none.
std::string service_name(uint16_t number);

}  // namespace halyard
