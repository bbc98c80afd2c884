#include "keystow/macro_file.h"

#include <algorithm>

#include "binding/block.h"
#include "binding/macro_services.h"
#include "keys/compiled_form.h"
#include "protocol/layout.h"

namespace keystow {
namespace {

constexpr char kTooMany[] = "Too many macros in file, truncating at 30\n";

// The next header at or after position: a line that starts with '!'.
size_t find_header(const SourceText& text, size_t position) {
  // position is taken to be a line start: its byte is tested first, then the first byte of each
  // later line.
  while (position < text.length && text.at(position) != '!')
    position = past_line_end(text, position, text.length);
  return position;
}

}  // namespace

size_t read_description(binding::Segment& segment, uint16_t field, const SourceText& text,
                        size_t position) {
  const size_t end = text.length;
  while (position < end && text.at(position) != '<' && text.at(position) != kLineFeed) ++position;
  if (position >= end) return end;
  // A header without '<' leaves the field as the caller blanked it.
  if (text.at(position) == kLineFeed) return position + 1;
  position += 2;
  // n goes on counting past the field size, so surplus characters are dropped but the scan still
  // reaches '>'. With '<' at 6 in "< Save>", copying starts at 8, '>' is at 12 and the result is
  // 14.
  for (size_t n = 0; position < end && text.at(position) != '>'; ++position, ++n)
    if (n < protocol::kDescriptionSize)
      segment.set_byte(static_cast<uint16_t>(field + n), text.at(position));
  return std::min(position + 2, end);
}

size_t find_body_end(const SourceText& text, size_t position, size_t end) {
  // The current line is skipped without a look at its first byte.
  position = past_line_end(text, position, end);
  while (position < end && text.at(position) != '*') position = past_line_end(text, position, end);
  return std::min(position, end);
}

int compile_macro_source(binding::Binding& b, host::Host& host, const MacroAreas& areas,
                         SourceText text, CompileObserver* observer) {
  TokenReader reader(b, text, observer);
  int slot = 0;
  size_t position = 0;
  for (;;) {
    position = find_header(text, position);
    if (position >= text.length) return slot;
    if (slot == protocol::kSlotCount) {
      if (observer) observer->too_many_macros(position);
      host::write_text(host, kTooMany);
      return slot;
    }
    const Token key = reader.read_token(position + 1, text.length);
    if (observer) observer->header(position, key.code, key.position);
    binding::BlockFill(b.segment(), ' ', areas.description, protocol::kDescriptionSize);
    position = read_description(b.segment(), areas.description, text, key.position);
    binding::MacroSetDescription(b, static_cast<uint16_t>(slot), areas.description,
                                 keys::macro_key(key.code));
    const size_t body_end = find_body_end(text, position, text.length);
    const BodyResult body =
        compile_macro_body(b, host, reader, areas.compiler, static_cast<uint16_t>(slot), position,
                           body_end, text.length);
    if (!body.stored) return slot;
    position = body.position;
    ++slot;
  }
}

}  // namespace keystow
