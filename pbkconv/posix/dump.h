// What pbkdump prints for a file and the status it ends with: the listing
// of a sound phone book, or the first damage that its check found.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pbkconv {

// Exit statuses of pbkdump.
inline constexpr int kDumpListed = 0;
inline constexpr int kDumpDamaged = 1;  // also when the file cannot be read
inline constexpr int kDumpUsage = 2;

struct Dump {
  int status = kDumpListed;
  std::string text;
};

// The file `name` that holds these bytes, checked and listed.
Dump dump_phone_book(const std::string& name, std::span<const uint8_t> file);

}  // namespace pbkconv
