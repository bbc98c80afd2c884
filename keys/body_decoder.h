// Turns a compiled macro body back into macro source: keys by name,
// statements with their arguments, for the resident's views.
#pragma once

#include <cstdint>
#include <span>

#include "keys/sink.h"

namespace keys {

// Never fails: bytes that do not decode are shown as hex words.
void decode_body(std::span<const uint8_t> body, Sink& out);

}  // namespace keys
