// Loading and unloading HALYARD again and again with its output redirected,
// the same on DOSBox and on a real DOS kernel: DOS's file table and memory
// as DOSINFO reads them before the cycles and after them.
#pragma once

#include <string>
#include <vector>

namespace dos_test {

inline constexpr int kResidentCycles = 100;
inline constexpr char kFileTableProbe[] = "DOSINFO FILES";

// One cycle's commands; each runs with its output redirected to a file.
inline std::vector<std::string> resident_cycle() {
  return {"HALYARD", "HALYARD STOP"};
}

// The value of `name` in DOSINFO's "name=value" lines, or -1.
inline long info_value(const std::string& text, const std::string& name) {
  const std::string key = name + "=";
  for (size_t at = 0; (at = text.find(key, at)) != std::string::npos; at += key.size())
    if (at == 0 || text[at - 1] == '\n') return std::stol(text.substr(at + key.size()));
  return -1;
}

}  // namespace dos_test
