#include "halyard/dos/options.h"

#include "protocol/services.h"

namespace halyard::dos_resident {
namespace {

// The load options that take a value.
constexpr std::string_view kStore = "/STORE=", kPlayed = "/PLAYED=", kFail = "/FAIL=";

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool starts_with_word(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && same_word(text.substr(0, prefix.size()), prefix);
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

bool parse_service(std::string_view text, uint16_t& number) {
  for (const protocol::ServiceInfo& s : protocol::kNamedServices) {
    if (same_word(text, s.name)) {
      number = s.number;
      return true;
    }
  }
  constexpr std::string_view kPrefix = "Service";
  const bool prefixed = starts_with_word(text, kPrefix);
  uint32_t value = 0;
  if (!parse_number(prefixed ? text.substr(kPrefix.size()) : text, 0xFFFF, value)) return false;
  // A named service is not named by its number behind the prefix.
  if (prefixed && protocol::named_service(value) != nullptr) return false;
  number = static_cast<uint16_t>(value);
  return true;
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
    return parse_fail_rule(word.substr(kFail.size()), config.fails[config.fail_count++]);
  }
  return false;
}

}  // namespace

bool parse_fail_rule(std::string_view text, FailRule& rule) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return false;
  const size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  FailRule parsed;
  uint32_t nth = 0, status = 0;
  if (!parse_service(text.substr(0, first), parsed.service)) return false;
  if (!parse_number(text.substr(first + 1, second - first - 1), 0xFFFFFFFF, nth) || nth == 0)
    return false;
  if (!parse_number(text.substr(second + 1), 0xFFFF, status)) return false;
  parsed.nth = nth;
  parsed.status = static_cast<uint16_t>(status);
  rule = parsed;
  return true;
}

namespace {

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
