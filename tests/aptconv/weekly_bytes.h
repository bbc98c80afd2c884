// Building weekly data files for the tests, and the appointment file that
// they become, computed independently of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aptconv_test {

using Bytes = std::string;

// A 56-byte weekly record whose bytes are distinct for record `seed`, with
// the given drop mark (bytes 47 to 50).
inline Bytes record(int seed, uint32_t mark = 0) {
  Bytes r(56, '\0');
  for (int i = 0; i < 56; ++i) r[i] = static_cast<char>((seed * 56 + i) % 251 + 1);
  for (int i = 0; i < 4; ++i) r[47 + i] = static_cast<char>((mark >> (8 * i)) & 0xFF);
  return r;
}

inline Bytes header() {
  return Bytes("\x57\x4B\x01\xFE", 4);
}

// The weekly file: header then records.
inline Bytes weekly(const std::vector<Bytes>& records, const Bytes& head = header()) {
  Bytes out = head;
  for (const Bytes& r : records) out += r;
  return out;
}

// The appointment file for a weekly file of whole records (any length):
// header, then each record whose drop mark is zero, widened.
inline Bytes expected_apt(const Bytes& weekly_file) {
  Bytes out = weekly_file.substr(0, 4);
  size_t places = weekly_file.size() / 56;
  for (size_t k = 0; k < places; ++k) {
    Bytes r = weekly_file.substr(4 + 56 * k, 56);
    bool dropped = r.size() >= 51 && (r[47] | r[48] | r[49] | r[50]) != 0;
    if (dropped) continue;
    out += r.substr(0, 43);
    out += '\0';
    out += r.substr(43, 12);
  }
  return out;
}

}  // namespace aptconv_test
