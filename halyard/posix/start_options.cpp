#include "halyard/posix/start_options.h"

#include <algorithm>

#include "halyard/core/options.h"

namespace halyard {
namespace {

// The options that take a number, with the least and most value each allows.
struct NumberOption {
  const char* word;
  uint32_t least;
  uint32_t most;
  uint64_t (*get)(const StartOptions&);
  void (*set)(StartOptions&, uint32_t);
};

constexpr uint32_t kAny = UINT32_MAX;

constexpr NumberOption kNumberOptions[] = {
    {"--store-bytes", 0, kAny,
     [](const StartOptions& o) -> uint64_t { return o.resident.store_bytes; },
     [](StartOptions& o, uint32_t v) { o.resident.store_bytes = v; }},
    {"--max-sessions", 1, kAny, [](const StartOptions& o) -> uint64_t { return o.max_sessions; },
     [](StartOptions& o, uint32_t v) { o.max_sessions = v; }},
    {"--trace-records", 0, kAny,
     [](const StartOptions& o) -> uint64_t { return o.resident.trace_records; },
     [](StartOptions& o, uint32_t v) { o.resident.trace_records = v; }},
    {"--played-records", 0, kAny,
     [](const StartOptions& o) -> uint64_t { return o.resident.played_records; },
     [](StartOptions& o, uint32_t v) { o.resident.played_records = v; }},
    {"--played-bytes", 0, kAny,
     [](const StartOptions& o) -> uint64_t { return o.resident.played_bytes; },
     [](StartOptions& o, uint32_t v) { o.resident.played_bytes = v; }},
    {"--place-wait", 0, kLongestPlaceWaitMs,
     [](const StartOptions& o) -> uint64_t { return o.place_wait_ms; },
     [](StartOptions& o, uint32_t v) { o.place_wait_ms = v; }},
};

constexpr char kTrace[] = "--trace";
constexpr char kFail[] = "--fail";

// The largest value a number option takes: nine digits.
constexpr uint32_t kLargestNumber = 999999999;

const NumberOption* number_option(const std::string& word) {
  for (const NumberOption& option : kNumberOptions)
    if (word == option.word) return &option;
  return nullptr;
}

// The rules in an order that does not depend on the command line's.
std::vector<std::string> fail_texts(const Options& options) {
  std::vector<std::string> texts;
  for (const FailRule& rule : options.fails) texts.push_back(fail_rule_text(rule));
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::string fails_line(const std::vector<std::string>& texts) {
  std::string line;
  for (const std::string& text : texts)
    line += std::string(line.empty() ? "" : " ") + kFail + " " + text;
  return line;
}

}  // namespace

std::string not_understood(const std::string& word) {
  return (word.starts_with("-") ? "unknown option " : "unexpected argument ") + word;
}

std::string parse_start_options(std::span<const std::string> words, AskedOptions& asked) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const NumberOption* number = number_option(word);
    if (word == kTrace) {
      asked.values.resident.trace = true;
    } else if (number == nullptr && word != kFail) {
      return not_understood(word);
    } else if (i + 1 == words.size()) {
      return word + " needs a value";
    } else if (number != nullptr) {
      uint32_t value = 0;
      if (!parse_number(words[++i], kLargestNumber, value) || value < number->least ||
          value > number->most)
        return "bad value for " + word + ": " + words[i];
      number->set(asked.values, value);
    } else {
      FailRule rule;
      if (!parse_fail_rule(words[++i], rule)) return "bad value for " + word + ": " + words[i];
      asked.values.resident.fails.push_back(rule);
    }
    asked.given.insert(word);
  }
  return "";
}

std::string start_options_line(const StartOptions& options) {
  std::string line;
  for (const NumberOption& option : kNumberOptions)
    line += std::string(line.empty() ? "" : " ") + option.word + " " +
            std::to_string(option.get(options));
  if (options.resident.trace) line += std::string(" ") + kTrace;
  const std::string fails = fails_line(fail_texts(options.resident));
  return fails.empty() ? line : line + " " + fails;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find_first_of(" \n", at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

std::vector<std::string> option_differences(const AskedOptions& asked,
                                            const StartOptions& running) {
  std::vector<std::string> lines;
  for (const NumberOption& option : kNumberOptions) {
    const uint64_t value = option.get(running);
    if (asked.given.count(option.word) != 0 && option.get(asked.values) != value)
      lines.push_back(std::string("running with ") + option.word + " " + std::to_string(value) +
                      ", not " + std::to_string(option.get(asked.values)));
  }
  if (asked.given.count(kTrace) != 0 && !running.resident.trace)
    lines.push_back(std::string("running without ") + kTrace);
  const std::vector<std::string> fails = fail_texts(running.resident);
  if (asked.given.count(kFail) != 0 && fail_texts(asked.values.resident) != fails)
    lines.push_back(fails.empty() ? std::string("running without ") + kFail
                                  : "running with " + fails_line(fails));
  return lines;
}

}  // namespace halyard
