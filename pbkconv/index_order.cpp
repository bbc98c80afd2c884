/*
 * Keeps the header's index sorted while entries arrive, by inserting each one at its place. Bytes
 * are compared through a table of 256 weights built at compile time. The two-byte key in the slot
 * is compared first, and a parallel table of key texts, kept beside the header in the work area,
 * breaks ties. Slot i and key text i belong to the same entry, so both tables must shift together.
 */
#include "pbkconv/index_order.h"

#include <array>

#include "binding/block.h"

namespace pbkconv {
namespace {

constexpr uint8_t A = 0xD3, C = 0xD5, E = 0xD7, I = 0xDB, N = 0xE0, O = 0xE1, S = 0xE5, U = 0xE7,
                  Y = 0xEB;
constexpr uint8_t kAe = 0xED;    // æ and Æ, after Z
constexpr uint8_t kRing = 0xEF;  // å and Å, after æ

// Code page 437 letters with marks, 0x80 to 0x9A and 0xA0 to 0xA5.
constexpr uint8_t kMarked80[] = {C, U,     E, A,   A,   A, kRing, C, E, E, E, I, I, I,
                                 A, kRing, E, kAe, kAe, O, O,     O, U, U, Y, O, U};
constexpr uint8_t kMarkedA0[] = {A, I, O, U, N, N};
static_assert(sizeof kMarked80 == 0x9B - 0x80 && sizeof kMarkedA0 == 0xA6 - 0xA0);

// The ranges of signs join without gaps from 0x20 to 0x9D, below the digits from 0xC9 and the
// letters from 0xD3. Zero, blank and 0xFF share weight 0. Both 'B' and 'b' lie 1 behind the start
// of their range and give 0xD4.
constexpr uint8_t weight_of(int b) {
  if (b < 0x20) return static_cast<uint8_t>(b);
  if (b == 0x20) return 0x00;
  if (b <= 0x2F) return static_cast<uint8_t>(b - 0x21 + 0x20);
  if (b <= 0x39) return static_cast<uint8_t>(b - 0x30 + 0xC9);
  if (b <= 0x40) return static_cast<uint8_t>(b - 0x3A + 0x2F);
  if (b <= 0x5A) return static_cast<uint8_t>(b - 0x41 + 0xD3);
  if (b <= 0x60) return static_cast<uint8_t>(b - 0x5B + 0x36);
  if (b <= 0x7A) return static_cast<uint8_t>(b - 0x61 + 0xD3);
  if (b <= 0x7F) return static_cast<uint8_t>(b - 0x7B + 0x3C);
  if (b <= 0x9A) return kMarked80[b - 0x80];
  if (b <= 0x9F) return static_cast<uint8_t>(b - 0x9B + 0x41);
  if (b <= 0xA5) return kMarkedA0[b - 0xA0];
  if (b <= 0xE0) return static_cast<uint8_t>(b - 0xA6 + 0x46);
  if (b == 0xE1) return S;  // ß
  if (b <= 0xFE) return static_cast<uint8_t>(b - 0xE2 + 0x81);
  return 0x00;
}

constexpr std::array<uint8_t, 256> make_weights() {
  std::array<uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = weight_of(b);
  return table;
}

constexpr std::array<uint8_t, 256> kWeights = make_weights();

uint16_t slot(const WorkArea& w, int i) {
  return static_cast<uint16_t>(w.header + kIndexOffset + kSlotSize * i);
}
uint16_t key_text_at(const WorkArea& w, int i) {
  return static_cast<uint16_t>(w.key_texts + kKeyTextSize * i);
}
uint16_t slot_key(binding::Segment& s, const WorkArea& w, int i) {
  return s.word(static_cast<uint16_t>(slot(w, i) + 2));
}

// Where the entry goes: behind every slot of smaller key, and among equal
// keys in front of the first key text that is not less than its own.
int insert_position(Converter& c, uint16_t key, uint16_t text, int n) {
  binding::Segment& s = c.seg();
  // j stops behind the last slot whose key is not greater and i at the first whose key is not
  // smaller, so i up to j is the run of equal keys.
  int j = n;
  while (j > 0 && slot_key(s, c.work, j - 1) > key) --j;
  int i = 0;
  while (i < j && slot_key(s, c.work, i) < key) ++i;
  // An equal key text stops the scan, so a new entry goes in front of earlier ones that compare
  // equal.
  while (i < j && collate_compare(s.at(text), kKeyTextLength, s.at(key_text_at(c.work, i)),
                                  kKeyTextLength) > 0)
    ++i;
  return i;
}

}  // namespace

uint8_t collation_weight(uint8_t byte) {
  return kWeights[byte];
}

int collate_compare(const uint8_t* a, int na, const uint8_t* b, int nb) {
  const int m = na < nb ? na : nb;
  for (int k = 0; k < m; ++k) {
    const int d = kWeights[a[k]] - kWeights[b[k]];
    if (d != 0) return d;
  }
  // With equal weights so far, the shorter string comes first.
  return na - nb;
}

uint16_t index_key(const uint8_t* text) {
  // For "Smith" the weights 0xE5 and 0xDF give the key 0xE5DF.
  return static_cast<uint16_t>(kWeights[text[0]] << 8 | kWeights[text[1]]);
}

void make_key_text(const uint8_t* text, uint8_t* key_text) {
  int k = 0;
  for (; k < kKeyTextStored && text[k] != 0; ++k) key_text[k] = text[k];
  for (; k < kKeyTextLength; ++k) key_text[k] = 0;
}

void insert_index(Converter& c, uint16_t first_block, uint16_t text) {
  binding::Segment& s = c.seg();
  const uint16_t count_word = static_cast<uint16_t>(c.work.header + kEntryCountOffset);
  const int n = s.word(count_word);
  const uint16_t key = index_key(s.at(text));
  const int i = insert_position(c, key, text, n);
  const auto moved = static_cast<uint16_t>(n - i);
  // Source and target overlap by all but one slot, so the copy must run from the back; going
  // forward would repeat slot i over the rest. For an entry that goes last, i equals n and nothing
  // moves.
  binding::BlockCopyBack(s, slot(c.work, i), slot(c.work, i + 1),
                         static_cast<uint16_t>(moved * kSlotSize));
  binding::BlockCopyBack(s, key_text_at(c.work, i), key_text_at(c.work, i + 1),
                         static_cast<uint16_t>(moved * kKeyTextSize));
  make_key_text(s.at(text), s.at(key_text_at(c.work, i)));
  s.set_word(slot(c.work, i), first_block);
  s.set_word(static_cast<uint16_t>(slot(c.work, i) + 2), key);
  s.set_word(count_word, static_cast<uint16_t>(n + 1));
}

}  // namespace pbkconv
