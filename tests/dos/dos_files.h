// Files that a DOS program wrote, read back on this side: DOS names are
// not case-sensitive and DOSBox makes new ones in capitals.
#pragma once

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace dos_test {

// The file of that name in the directory, in any case; none if missing.
inline std::optional<std::string> read_dos_file(const std::string& dir, const std::string& name) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (::strcasecmp(entry.path().filename().c_str(), name.c_str()) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  return std::nullopt;
}

}  // namespace dos_test
