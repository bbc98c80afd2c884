#include "keys/macro_text.h"

#include <algorithm>

#include "keys/body_writer.h"
#include "protocol/layout.h"

namespace keys {
namespace {

std::span<const uint8_t> trimmed(std::span<const uint8_t> text) {
  size_t length = text.size();
  while (length > 0 && text[length - 1] == ' ') --length;
  return text.first(length);
}

void hex_bytes(Sink& out, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) write_hex(out, b, 2);
}

// The loader skips the character after '<', so a blank goes there; the
// one after '>' is the line end. An empty description is left out.
void write_header(Sink& out, uint16_t key, std::span<const uint8_t> description) {
  out.put('!');
  write_key_token(out, key);
  if (!description.empty()) {
    out.write(" < ");
    out.write({reinterpret_cast<const char*>(description.data()), description.size()});
    out.put('>');
  }
  out.put('\n');
}

}  // namespace

bool is_empty_macro(const MacroRecord& macro) {
  return macro.key == protocol::kNoKey && macro.body.empty() && trimmed(macro.description).empty();
}

void write_file_comment(Sink& out, std::span<const uint8_t> name) {
  out.write("; File: \"");
  write_escaped(out, name);
  out.write("\"\n");
}

// The first body line is never taken for the end line (the loader starts
// its search on the line after the header's), so an empty body keeps an
// empty line before the '*'.
void write_macro(Sink& out, const MacroRecord& macro) {
  NullSink none;
  const bool key_fits = write_key_token(none, macro.key);
  const auto description = trimmed(macro.description);
  const auto cut = std::find(description.begin(), description.end(), '>');
  write_header(out, key_fits ? macro.key : protocol::kNoKey,
               description.first(static_cast<size_t>(cut - description.begin())));
  bool noted = false;
  if (!key_fits) {
    out.write("; The key cannot be written in the macro notation: ");
    write_hex_word(out, macro.key);
    out.put('\n');
    noted = true;
  }
  if (cut != description.end()) {
    out.write("; The description holds a '>', which ends it: \"");
    write_escaped(out, description);
    out.write("\"\n");
    noted = true;
  }
  if (write_body(macro.body, none, Layout::kLines)) {
    write_body(macro.body, out, Layout::kLines);
    if (!macro.body.empty() || !noted) out.put('\n');
  } else {
    out.write("; The body cannot be written in the macro notation: ");
    hex_bytes(out, macro.body);
    out.put('\n');
  }
  out.write("*\n");
}

void write_length_note(Sink& out, size_t length) {
  out.write("; This text is ");
  write_decimal(out, static_cast<int32_t>(length));
  out.write(" bytes long; the loader reads only its first ");
  write_decimal(out, static_cast<int32_t>(kMacroSourceSize));
  out.write(".\n");
}

}  // namespace keys
