// The rules of the resident's options, the same on every platform: numbers,
// service names, fail rules, the room a store size gives. Each platform
// keeps only its own spelling of the command line.
#pragma once

#include <cstdint>
#include <string_view>

#include "halyard/core/core.h"
#include "keys/sink.h"

namespace halyard {

// How the words of a command line compare: as typed (POSIX), or without
// regard to case, as DOS compares names.
enum class WordCase : uint8_t { kExact, kAnyCase };

// Equal, or beginning with prefix, as the command line compares words.
bool same_word(std::string_view a, std::string_view b, WordCase word_case);
bool starts_with_word(std::string_view text, std::string_view prefix, WordCase word_case);

// Decimal digits only, at most ten of them, and no more than max.
bool parse_number(std::string_view text, uint32_t max, uint32_t& value);
// "NAME:N:STATUS": the Nth call of service NAME answers STATUS. NAME is a
// service's name ("FileOpen"), or its number alone or behind "Service"
// ("Service<N>" only for a service without a name, N as the views write
// it). False, leaving rule alone, when malformed.
bool parse_fail_rule(std::string_view text, WordCase word_case, FailRule& rule);
// "NAME:N:STATUS" as parse_fail_rule reads it back.
void write_fail_rule(keys::Sink& out, const FailRule& rule);

// The bytes of bodies that a store asked for store_bytes holds: no more
// than its slots could ever take.
uint32_t store_room(uint32_t store_bytes);

}  // namespace halyard
