// Reading a phone-book file back: its structure checked field by field and
// its entries in index order, for pbkdump and for testing the converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pbkconv {

struct PhoneBookEntry {
  uint16_t first_block = 0;
  uint16_t key = 0;
  std::vector<uint8_t> text;  // the entry text, its text length long
};

struct PhoneBook {
  uint16_t block_count = 0;
  uint16_t count_word = 0;
  size_t trailing_bytes = 0;            // bytes after the last block
  std::vector<PhoneBookEntry> entries;  // in index order
};

// The first fault that the check found, in words for the user.
struct Damage {
  std::string problem;
};

// A file read back: its book when its structure holds, else its damage.
using CheckedBook = std::variant<PhoneBook, Damage>;

// Checks the file: header words, block counts, the chain of every entry's
// continuation blocks, index slots naming first blocks with the right key
// in ascending order, and the empty slots.
CheckedBook read_phone_book(std::span<const uint8_t> file);

// The lines of an entry text: split at zero bytes; a text cut inside its
// last line ends with that partial line.
std::vector<std::string> entry_lines(const std::vector<uint8_t>& text);

// A byte string of code page 437 as UTF-8, control bytes as \xNN.
std::string cp437_to_utf8(const std::string& bytes);

// The listing that pbkdump prints for a good file.
std::string dump_text(const std::string& name, const PhoneBook& book);

}  // namespace pbkconv
