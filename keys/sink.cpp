/*
 * Implements the buffer sink and the number and escape writers, which reach any sink only through
 * write and put.
 */
#include "keys/sink.h"

#include "host/text.h"

namespace keys {

// Copies character by character, so a text that is too long still leaves its beginning in the
// buffer.
void BufferSink::write(std::string_view text) {
  for (char c : text) {
    if (size_ < buffer_.size())
      buffer_[size_++] = c;
    else
      overflowed_ = true;
  }
}

void write_decimal(Sink& out, int32_t value) {
  host::Text<12> text;
  text.signed_decimal(value);
  out.write(text.view());
}

void write_hex(Sink& out, uint32_t value, unsigned digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  while (digits > 0) {
    --digits;
    // Highest digit first: 0x1A with two digits gives 1, then a; higher digits are dropped.
    out.put(kDigits[(value >> (4 * digits)) & 0xF]);
  }
}

void write_hex_word(Sink& out, uint16_t value) {
  out.write("0x");
  write_hex(out, value, 4);
}

void write_escaped(Sink& out, std::span<const uint8_t> bytes) {
  for (uint8_t c : bytes) {
    if (c == '"' || c == '\\') {
      out.put('\\');
      out.put(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F) {
      out.put(static_cast<char>(c));
    } else {
      out.write("\\x");
      write_hex(out, c, 2);
    }
  }
}

}  // namespace keys
