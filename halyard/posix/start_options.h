// The options of `halyard start` and `serve`: read from a command line, and
// written back as one, so that a running resident can tell a second start
// what it runs with.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "halyard/posix/daemon.h"
#include "halyard/posix/resident.h"

namespace halyard {

struct StartOptions {
  Options resident;
  uint32_t max_sessions = kDefaultMaxSessions;
  uint32_t place_wait_ms = kDefaultPlaceWaitMs;
};

// What a command line asked for, and which option words it named.
struct AskedOptions {
  StartOptions values;
  std::set<std::string> given;
};

// The complaint for a word of a command line that means nothing there.
std::string not_understood(const std::string& word);
// Reads the option words that follow the verb. Empty on success, else what
// is wrong, naming the word ("unknown option --x").
std::string parse_start_options(std::span<const std::string> words, AskedOptions& asked);
// The option words, blank-separated, that give exactly these options.
std::string start_options_line(const StartOptions& options);
// The same line read back into words.
std::vector<std::string> split_words(const std::string& line);
// For each option that asked named and running holds otherwise, a line that
// gives the running value ("running with --store-bytes 65535, not 100").
std::vector<std::string> option_differences(const AskedOptions& asked, const StartOptions& running);

}  // namespace halyard
