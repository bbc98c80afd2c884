#include "halyard/dos/options.h"

#include "halyard/core/options.h"

namespace halyard::dos_resident {
namespace {

bool same_word(std::string_view a, std::string_view b) {
  return halyard::same_word(a, b, WordCase::kAnyCase);
}

bool starts_with_word(std::string_view text, std::string_view prefix) {
  return halyard::starts_with_word(text, prefix, WordCase::kAnyCase);
}

bool parse_option(std::string_view word, Config& config) {
  constexpr std::string_view kStore = "/STORE=", kPlayed = "/PLAYED=", kFail = "/FAIL=";
  if (same_word(word, "/TRACE")) {
    config.trace = true;
    return true;
  }
  if (starts_with_word(word, kStore))
    return parse_number(word.substr(kStore.size()), 0xFFFFFFFF, config.store_bytes);
  if (starts_with_word(word, kPlayed))
    return parse_number(word.substr(kPlayed.size()), 0xFFFFFFFF, config.played_bytes);
  if (starts_with_word(word, kFail)) {
    if (config.fail_count == config.fails.size()) return false;
    return parse_fail_rule(word.substr(kFail.size()), WordCase::kAnyCase,
                           config.fails[config.fail_count++]);
  }
  return false;
}

// An inspection word and its option, if any.
struct Inspection {
  const char* word;
  const char* option;
  Command command;
};
constexpr Inspection kInspections[] = {
    {"STOP", nullptr, Command::kStop},       {"SLOTS", nullptr, Command::kSlots},
    {"SLOTS", "/ALL", Command::kSlotsAll},   {"SLOTS", "/JSON", Command::kSlotsJson},
    {"TRACE", nullptr, Command::kTrace},     {"PLAYED", nullptr, Command::kPlayed},
    {"PLAYED", "/HEX", Command::kPlayedHex},
};

bool is_inspection(host::Args args, const Inspection& inspection) {
  const size_t words = inspection.option == nullptr ? 1 : 2;
  return args.size() == words && same_word(args[0], inspection.word) &&
         (words == 1 || same_word(args[1], inspection.option));
}

}  // namespace

Parsed parse_command_line(host::Args args) {
  Parsed parsed;
  for (const Inspection& inspection : kInspections) {
    if (!is_inspection(args, inspection)) continue;
    parsed.request = Request::kCommand;
    parsed.command = inspection.command;
    return parsed;
  }
  for (const char* word : args)
    if (!parse_option(word, parsed.config)) return parsed;
  parsed.request = Request::kLoad;
  return parsed;
}

}  // namespace halyard::dos_resident
