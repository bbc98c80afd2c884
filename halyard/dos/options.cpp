#include "halyard/dos/options.h"

#include "halyard/core/options.h"

namespace halyard::dos_resident {
namespace {

// The load options that take a value.
constexpr std::string_view kStore = "/STORE=", kPlayed = "/PLAYED=", kFail = "/FAIL=";

bool same_word(std::string_view a, std::string_view b) {
  return halyard::same_word(a, b, WordCase::kAnyCase);
}

bool starts_with_word(std::string_view text, std::string_view prefix) {
  return halyard::starts_with_word(text, prefix, WordCase::kAnyCase);
}

bool parse_option(std::string_view word, Config& config) {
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

// The word count must match exactly, so the table's order does not matter and args[1] is read only
// when it exists.
bool is_inspection(host::Args args, const Inspection& inspection) {
  const size_t words = inspection.option == nullptr ? 1 : 2;
  return args.size() == words && same_word(args[0], inspection.word) &&
         (words == 1 || same_word(args[1], inspection.option));
}

bool is_inspection_word(std::string_view word) {
  for (const Inspection& inspection : kInspections)
    if (same_word(word, inspection.word)) return true;
  return false;
}

bool is_option_of(std::string_view verb, std::string_view word) {
  for (const Inspection& inspection : kInspections)
    if (inspection.option != nullptr && same_word(verb, inspection.word) &&
        same_word(word, inspection.option))
      return true;
  return false;
}

void complain(Parsed& parsed, std::string_view what, std::string_view word) {
  parsed.complaint << what << word;
}

bool is_option_word(std::string_view word) {
  return !word.empty() && word[0] == '/';
}

// Why a command line of an inspection word is not understood.
void explain_inspection(host::Args args, Parsed& parsed) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (is_option_of(args[0], args[i])) continue;
    return complain(parsed, is_option_word(args[i]) ? "unknown option " : "unexpected argument ",
                    args[i]);
  }
  parsed.complaint << args[1] << " and " << args[2] << " cannot be combined";
}

// Why the load options are not understood, at the word `at`.
void explain_option(host::Args args, size_t at, Parsed& parsed) {
  const std::string_view word = args[at];
  constexpr std::string_view kValued[] = {kStore, kPlayed, kFail};
  for (std::string_view prefix : kValued)
    if (starts_with_word(word, prefix)) return complain(parsed, "bad value in ", word);
  if (is_option_word(word)) return complain(parsed, "unknown option ", word);
  complain(parsed, at == 0 ? "unknown command " : "unexpected argument ", word);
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
  if (!args.empty() && is_inspection_word(args[0])) {
    explain_inspection(args, parsed);
    return parsed;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (!parse_option(args[i], parsed.config)) {
      explain_option(args, i, parsed);
      return parsed;
    }
  }
  parsed.request = Request::kLoad;
  return parsed;
}

}  // namespace halyard::dos_resident
