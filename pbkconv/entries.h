// The input text cut into phone-book entries: bytes through one-byte reads,
// lines into the line buffer, entries into the entry record, each entry
// limited by the 420-byte text area and the line-fit check.
#pragma once

#include <cstdint>

#include "pbkconv/converter.h"

namespace pbkconv {

// Reads the next input byte into c.byte; kEnd at the end of the input.
Flow read_byte(Converter& c);

// Reads one line into the line buffer and sets c.line_length. A line ends
// at LF, CR LF or a lone CR; the last line may lack a line end. kEnd when
// no line was left.
Flow read_line(Converter& c);

// Fills the entry record with the next entry; kEnd at the end of input.
Flow read_entry(Converter& c, Mode mode);

// Adds the line buffer's first n characters as one more line of the entry,
// cutting the entry to fit.
void append_line(Converter& c, int n);

// The length of the display line that starts at pos (its line end or
// word-wrap blank included).
int display_step(binding::Segment& s, uint16_t text, int pos, int length);

// True when the text of length L at near pointer text fits the display
// lines: word-wrapped at width 62, at most highest-line-index + 1 lines.
bool line_fits(binding::Segment& s, uint16_t text, int length);

// Prints the two lines of the truncation warning for the entry text.
void print_truncation_warning(Converter& c);

}  // namespace pbkconv
