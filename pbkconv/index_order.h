// The order of the phone-book index: collation weights of code page 437,
// the index key, the key texts that break ties, and insertion in place.
#pragma once

#include <cstdint>

#include "pbkconv/converter.h"

namespace pbkconv {

// The collation weight of a byte: blanks and controls first, then signs,
// digits, letters regardless of case (accented ones with their base letter),
// and the Nordic letters after Z.
uint8_t collation_weight(uint8_t byte);

// Compares two byte strings of given lengths by weight; zero bytes and
// blanks are ordinary bytes of weight 0. Negative, 0 or positive.
int collate_compare(const uint8_t* a, int na, const uint8_t* b, int nb);

// Weight of the text's first byte times 256 plus that of its second.
uint16_t index_key(const uint8_t* text);

// The key text of an entry: its first bytes up to the first zero, at most
// 14 of them, zero-filled to 15.
void make_key_text(const uint8_t* text, uint8_t* key_text);

// Puts the entry with first block F and the text at near pointer text into
// the index and the key-text table, and counts it. Fewer than 2000 entries
// must be indexed.
void insert_index(Converter& c, uint16_t first_block, uint16_t text);

}  // namespace pbkconv
