// Writing the phone-book file: the header image with its index at the
// start, and each entry as 72-byte blocks behind it in input order.
#pragma once

#include "pbkconv/converter.h"

namespace pbkconv {

// Writes the header image at the start of the output file. False when the
// write failed and the program has ended.
bool write_header(Converter& c);

// Indexes the entry in the entry record and writes its blocks. False,
// writing nothing, when 2000 entries are indexed already; false too when a
// write failed and the program has ended.
bool write_entry(Converter& c);

// The plain entry count of the header image.
int entry_count(Converter& c);

}  // namespace pbkconv
