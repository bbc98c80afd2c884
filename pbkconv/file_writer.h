// Writing the phone-book file: the header image with its index at the
// start, and each entry as 72-byte blocks behind it in input order.
#pragma once

#include "pbkconv/converter.h"

namespace pbkconv {

// The empty header before the entries, the final one after them.
enum class Header : uint8_t { kEmpty, kFinal };

// Writes the header image at the start of the output file. A failed move
// to the start counts as a failed write for the final header.
Flow write_header(Converter& c, Header which);

// Indexes the entry in the entry record and writes its blocks. kEnd,
// writing nothing, when 2000 entries are indexed already.
Flow write_entry(Converter& c);

// Cuts the output file right behind the last block, so that a file written
// over a longer one keeps nothing of its old tail: a write of zero bytes.
Flow cut_after_blocks(Converter& c);

// The plain entry count of the header image.
int entry_count(Converter& c);

}  // namespace pbkconv
