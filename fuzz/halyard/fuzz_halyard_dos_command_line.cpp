// HALYARD.EXE's command line on any words (the input split at blanks, as
// DOS splits a command tail): a load, one command, or a usage error that
// names what it did not understand; never more fail rules than it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "halyard/dos/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size && words.size() < 64; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == ' ' || c == '\t') {
      if (!words.back().empty()) words.emplace_back();
    } else if (c != '\0') {
      words.back() += c;
    }
  }
  if (words.back().empty()) words.pop_back();
  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  using namespace halyard::dos_resident;
  const Parsed parsed = parse_command_line(host::Args(args.data(), args.size()));
  const bool complained = parsed.complaint.size() > 0;
  if ((parsed.request == Request::kUsage) != complained) std::abort();
  if (parsed.config.fail_count > parsed.config.fails.size()) std::abort();
  if (parsed.request == Request::kCommand && args.empty()) std::abort();
  return 0;
}
