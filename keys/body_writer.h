// Writes a compiled macro body back in the macro notation: keys by name,
// statements with their arguments and terminators, texts as they stand,
// spelled so that the loader compiles the text to the same bytes.
#pragma once

#include <cstdint>
#include <span>

#include "keys/sink.h"

namespace keys {

enum class Layout {
  kOneLine,  // a log line: nothing added between items
  kLines,    // a macro file: a new line after each Enter key and before the line gets long
};

// False, with nothing written, when no text in the notation compiles to
// these bytes.
bool write_body(std::span<const uint8_t> body, Sink& out, Layout layout);

// A macro's key as the token after a header line's '!'; protocol::kNoKey
// too. False, with nothing written, when no token gives that code.
bool write_key_token(Sink& out, uint16_t key);

}  // namespace keys
