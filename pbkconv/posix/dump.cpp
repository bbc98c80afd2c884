/*
 * Turns the bytes of a phone-book file into text for the terminal. The bytes are checked first,
 * and damage gives a single line and its own status. A sound book is listed entry by entry, each
 * text split into lines and each line converted from code page 437 to UTF-8.
 */
#include "pbkconv/posix/dump.h"

#include <cstdio>
#include <variant>

#include "pbkconv/posix/phone_book.h"

namespace pbkconv {
namespace {

// Code page 437, bytes 0x80 to 0xFF.
constexpr char16_t kHighHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Two bytes reach up to 0x7FF, three cover the rest: 0x00E9 gives C3 A9, 0x2502 gives E2 94 82.
// There is no one-byte form, so code must be 0x80 or more, as every value in kHighHalf is.
void append_utf8(std::string& out, char16_t code) {
  if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | code >> 6));
  } else {
    out.push_back(static_cast<char>(0xE0 | code >> 12));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
}

}  // namespace

std::string cp437_to_utf8(const std::string& bytes) {
  std::string out;
  for (char ch : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and fall into the control-byte
    // branch.
    const auto byte = static_cast<uint8_t>(ch);
    if (byte >= 0x80) {
      append_utf8(out, kHighHalf[byte - 0x80]);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string dump_text(const std::string& name, const PhoneBook& book) {
  std::string out = name + ": " + std::to_string(book.entries.size()) + " entries in " +
                    std::to_string(book.block_count) + " blocks\n";
  int number = 0;
  for (const PhoneBookEntry& entry : book.entries) {
    char label[16];
    std::snprintf(label, sizeof label, "%4d  ", ++number);
    std::string prefix = label;
    for (const std::string& line : entry_lines(entry.text)) {
      // An empty line gets no prefix, so it leaves no trailing blanks.
      out += (line.empty() ? "" : prefix + cp437_to_utf8(line)) + "\n";
      // Later lines are indented by the label's real width, so they stay aligned when a number
      // above 9999 widens it.
      prefix = std::string(prefix.size(), ' ');
    }
  }
  if (book.trailing_bytes > 0)
    out += "(" + std::to_string(book.trailing_bytes) + " bytes after the last block)\n";
  return out;
}

Dump dump_phone_book(const std::string& name, std::span<const uint8_t> file) {
  const CheckedBook checked = read_phone_book(file);
  // get_if yields null when the variant holds a book, so the std::get below cannot throw.
  if (const auto* damage = std::get_if<Damage>(&checked))
    return {kDumpDamaged, name + ": damaged phone-book file: " + damage->problem + "\n"};
  return {kDumpListed, dump_text(name, std::get<PhoneBook>(checked))};
}

}  // namespace pbkconv
