#include "pbkconv/index_order.h"

#include <array>
#include <cstring>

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

// The key texts are kept as weights: compared as plain bytes, two of them
// order as collate_compare orders the texts they stand for.
void weigh(const uint8_t* text, uint8_t* weights) {
  for (int k = 0; k < kKeyTextLength; ++k) weights[k] = kWeights[text[k]];
}
bool less(const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, kKeyTextLength) < 0;
}
const uint8_t* key_text(Converter& c, int i) {
  return c.seg().at(key_text_at(c.work, i));
}

// The first of the n slots whose index key is greater than key, or, with
// or_equal, not less than it. The index is in order of its keys.
int first_slot_past(Converter& c, int n, uint16_t key, bool or_equal) {
  int low = 0, high = n;
  while (low < high) {
    const int mid = (low + high) / 2;
    const uint16_t k = slot_key(c.seg(), c.work, mid);
    if (k < key || (!or_equal && k == key))
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

void find_greatest(Converter& c, int stretch, int first) {
  IndexStretches& st = c.stretches;
  uint8_t* greatest = st.greatest[stretch];
  std::memset(greatest, 0, kKeyTextLength);
  for (int i = first; i < first + st.length[stretch]; ++i)
    if (less(greatest, key_text(c, i))) std::memcpy(greatest, key_text(c, i), kKeyTextLength);
}

// Stretches of half the longest over the n slots there are.
void lay_out(Converter& c, int n) {
  IndexStretches& st = c.stretches;
  constexpr int kHalf = IndexStretches::kMost / 2;
  st.count = 0;
  for (int first = 0; st.count == 0 || first < n; first += kHalf) {
    st.length[st.count] = static_cast<uint8_t>(n - first < kHalf ? n - first : kHalf);
    find_greatest(c, st.count++, first);
  }
  st.slots = n;
}

// The first slot from low on, and before high, whose key text is not less
// than the wanted one; high when there is none.
int first_not_less(Converter& c, const uint8_t* wanted, int low, int high) {
  const IndexStretches& st = c.stretches;
  int k = 0, first = 0;
  while (k < st.count - 1 && first + st.length[k] <= low) first += st.length[k++];
  for (; k < st.count && first < high; first += st.length[k++]) {
    if (less(st.greatest[k], wanted)) continue;
    const int end = first + st.length[k] < high ? first + st.length[k] : high;
    for (int i = first < low ? low : first; i < end; ++i)
      if (!less(key_text(c, i), wanted)) return i;
  }
  return high;
}

// Slot i has just been filled: its stretch grows, and is cut in two when it
// has grown to the longest.
void take_slot(Converter& c, int i) {
  IndexStretches& st = c.stretches;
  int k = 0, first = 0;
  while (k < st.count - 1 && first + st.length[k] < i) first += st.length[k++];
  ++st.length[k];
  ++st.slots;
  if (less(st.greatest[k], key_text(c, i)))
    std::memcpy(st.greatest[k], key_text(c, i), kKeyTextLength);
  if (st.length[k] < IndexStretches::kMost || st.count == IndexStretches::kCapacity) return;
  for (int m = st.count++; m > k + 1; --m) {
    st.length[m] = st.length[m - 1];
    std::memcpy(st.greatest[m], st.greatest[m - 1], kKeyTextLength);
  }
  st.length[k] = st.length[k + 1] = IndexStretches::kMost / 2;
  find_greatest(c, k, first);
  find_greatest(c, k + 1, first + st.length[k]);
}

// Where the entry goes: behind every slot of smaller key, and among equal
// keys in front of the first key text that is not less than its own.
int insert_position(Converter& c, uint16_t key, const uint8_t* wanted, int n) {
  if (c.stretches.slots != n) lay_out(c, n);
  return first_not_less(c, wanted, first_slot_past(c, n, key, true),
                        first_slot_past(c, n, key, false));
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
  uint8_t wanted[kKeyTextLength];
  weigh(s.at(text), wanted);
  const int i = insert_position(c, key, wanted, n);
  const auto moved = static_cast<uint16_t>(n - i);
  binding::BlockCopyBack(s, slot(c.work, i), slot(c.work, i + 1),
                         static_cast<uint16_t>(moved * kSlotSize));
  binding::BlockCopyBack(s, key_text_at(c.work, i), key_text_at(c.work, i + 1),
                         static_cast<uint16_t>(moved * kKeyTextSize));
  uint8_t* stored = s.at(key_text_at(c.work, i));
  make_key_text(s.at(text), stored);
  weigh(stored, stored);
  s.set_word(slot(c.work, i), first_block);
  s.set_word(static_cast<uint16_t>(slot(c.work, i) + 2), key);
  s.set_word(count_word, static_cast<uint16_t>(n + 1));
  take_slot(c, i);
}

}  // namespace pbkconv
