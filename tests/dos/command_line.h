// The DOS command line of a case from a program's shared table: words with
// blanks, and empty ones, in double quotes as DOS users type them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace dos_test {

template <size_t N>
std::string command_line(std::string_view program, size_t argc,
                         const std::array<std::string_view, N>& args) {
  std::string line(program);
  for (size_t i = 0; i < argc; ++i) {
    const bool quoted = args[i].empty() || args[i].find(' ') != std::string_view::npos;
    line += quoted ? " \"" + std::string(args[i]) + "\"" : " " + std::string(args[i]);
  }
  return line;
}

// DOS text: each line end of a typed input is CR LF.
inline std::string dos_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace dos_test
