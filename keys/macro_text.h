// A store written as a macro file that the loader compiles back to the
// same descriptions, keys and bodies: a header line per macro, its body in
// the notation, its end line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "keys/sink.h"

namespace keys {

// The most of a macro file that the loader reads and compiles.
inline constexpr size_t kMacroSourceSize = 16384;

struct MacroRecord {
  std::span<const uint8_t> description;  // the stored field, blank-padded
  uint16_t key;
  std::span<const uint8_t> body;
};

// No description, no key and no body: what the loader leaves in a slot
// that the file did not fill.
bool is_empty_macro(const MacroRecord& macro);

// A comment line with the loaded file's name; the loader skips whatever
// comes before the first header line.
void write_file_comment(Sink& out, std::span<const uint8_t> name);

// The header line, the body and the end line. What the notation cannot
// give is left out and said so in a comment line of the body.
void write_macro(Sink& out, const MacroRecord& macro);

// A comment that a text of this length is more than the loader reads.
void write_length_note(Sink& out, size_t length);

}  // namespace keys
