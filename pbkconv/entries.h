// The input text cut into phone-book entries: bytes through one-byte reads,
// lines into the line buffer, entries into the entry record, each entry
// limited by the 420-byte text area and the line-fit check.
#pragma once

#include <cstdint>

#include "pbkconv/converter.h"

namespace pbkconv {

// The next input byte, or -1 at the end of the input (also after a fatal
// read failure, which has ended the program).
int read_byte(Converter& c);

// Reads one line into the line buffer and sets c.line_length. A line ends
// at LF, CR LF or a lone CR; the last line may lack a line end. False when
// no line was left (or the program has ended).
bool read_line(Converter& c);

// Fills the entry record with the next entry; false at the end of input or
// when the program has ended.
bool read_entry(Converter& c, Mode mode);

// Adds the line buffer's first n characters as one more line of the entry,
// cutting the entry to fit.
void append_line(Converter& c, int n);

// The length of the display line that starts at pos (its line end or
// word-wrap blank included).
int display_step(binding::Segment& s, uint16_t text, int pos, int length);

// True when the text of length L at near pointer text fits the display
// lines: word-wrapped at width 62, at most highest-line-index + 1 lines.
bool line_fits(binding::Segment& s, uint16_t text, int length);

// The two lines of the truncation warning for an entry text.
std::string truncation_warning(Converter& c);

}  // namespace pbkconv
