// Turns a compiled macro body back into readable source-like text, for
// `halyard slots`: keys by name, statements with their arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace keystow {

// Never fails: bytes that do not decode are shown as hex words.
std::string decode_body(const uint8_t* body, size_t length);

}  // namespace keystow
