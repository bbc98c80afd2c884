#include <cstring>

#include "halyard/posix/shell/shell.h"
#include "keys/key_names.h"

namespace halyard::shell {
namespace {

bool same_name(const char* a, const std::string& b) {
  return a[0] != '\0' && strcasecmp(a, b.c_str()) == 0;
}

// A key by its name in macro source ("Ctl]", "F12" ...) or a character.
bool key_by_name(const std::string& name, uint16_t& key) {
  for (int i = 0; i < keys::kControlKeyCount; ++i)
    if (same_name(keys::control_key_names[i], name)) return key = static_cast<uint16_t>(i), true;
  for (int i = 0; i < keys::kExtendedKeyCount; ++i)
    if (same_name(keys::extended_key_names[i], name))
      return key = static_cast<uint16_t>(i << 8), true;
  if (name.size() == 1) return key = static_cast<uint8_t>(name[0]), true;
  return false;
}

bool whole_number(const std::string& text, int64_t cap, int64_t& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= cap;
}

}  // namespace

std::string parse_shell_options(std::span<const std::string> args, ShellOptions& options) {
  constexpr int64_t kHoldCap = 10000;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") {
      options.command.assign(args.begin() + static_cast<long>(i) + 1, args.end());
      if (options.command.empty()) return "-- names no command";
      return "";
    }
    const bool has_value = i + 1 < args.size();
    if (word == "--stop-key") {
      if (!has_value || !key_by_name(args[i + 1], options.stop_key))
        return "--stop-key wants a key name, such as Ctl] or F10";
      ++i;
    } else if (word == "--esc-wait-ms") {
      if (!has_value || !whole_number(args[i + 1], kHoldCap, options.hold_ms))
        return "--esc-wait-ms wants milliseconds, 0 to 10000";
      ++i;
    } else {
      return "unknown option " + word;
    }
  }
  return "";
}

}  // namespace halyard::shell
