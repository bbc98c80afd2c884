// Key words as the bytes a terminal sends for them, and back: characters as
// code page 437 in the terminal's encoding, control characters as
// themselves, extended keys and Alt forms as xterm sends them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace halyard::shell {

// Whether the command asked for the application form of the cursor keys.
enum class CursorKeys : uint8_t { kNormal, kApplication };

struct KeySequence {
  std::string bytes;
  uint16_t key = 0;  // a key word as the PC BIOS reports it
};

class KeyTable {
 public:
  // codeset as the locale names it ("UTF-8", "ISO-8859-1", ...); erase is
  // the terminal's erase character, what Backspace sends.
  KeyTable(const std::string& codeset, uint8_t erase);

  // The bytes the terminal sends for key; empty when it sends none (an
  // extended key without a sequence, a character the encoding cannot show).
  std::string bytes_for(uint16_t key, CursorKeys mode) const;
  // The bytes that show code page 437 character c on the terminal, "?"
  // where the encoding has none (boxes are drawn with these).
  std::string glyph(uint8_t c) const;
  bool utf8() const { return utf8_; }
  // Every sequence read back as a key: both cursor-key forms, and the
  // shifted cursor keys and Alt+Shift letters as the BIOS reports them.
  const std::vector<KeySequence>& sequences() const { return sequences_; }

 private:
  void add_named_keys();
  std::array<std::string, 256> chars_;
  uint8_t erase_;
  bool utf8_ = false;
  std::vector<KeySequence> sequences_;
};

}  // namespace halyard::shell
