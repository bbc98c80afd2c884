// Finding a word among names of at most eight characters, with A to Z taken
// as a to z. The word is folded once into a number; each table keeps the
// numbers of its names sorted at compile time, so a search is a binary
// search, and among names spelt alike it finds the lowest index, as a scan
// from the first name would.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/ascii.h"

namespace keys {

inline constexpr size_t kLongestName = 8;

// The folded characters of a word, the first in the high byte, zero-padded:
// two words of up to eight characters get the same key exactly when they
// are alike; 0 stands for a word that matches no name.
using NameKey = uint64_t;

// An empty word, one longer than every name or one holding a NUL gets 0.
constexpr NameKey name_key(const uint8_t* word, size_t length) {
  if (length == 0 || length > kLongestName) return 0;
  NameKey key = 0;
  for (size_t i = 0; i < kLongestName; ++i) {
    if (i < length && word[i] == 0) return 0;
    key = key << 8 | (i < length ? host::ascii_lower(word[i]) : 0);
  }
  return key;
}

constexpr NameKey name_key(const char* name) {
  uint8_t folded[kLongestName] = {};
  size_t length = 0;
  while (length < kLongestName && name[length] != '\0') {
    folded[length] = static_cast<uint8_t>(name[length]);
    ++length;
  }
  return name_key(folded, length);
}

// N names, each reached through names(i); empty names are left out.
template <size_t N>
class NameIndex {
  static_assert(N < 256, "indexes are kept in a byte");

 public:
  template <typename Names>
  constexpr explicit NameIndex(Names names) {
    for (size_t i = 0; i < N; ++i) {
      const NameKey key = name_key(names(i));
      if (key != 0) insert(key, static_cast<uint8_t>(i));
    }
  }

  // The index of the first name spelt as the word whose key this is, or -1.
  constexpr int find(NameKey key) const {
    size_t low = 0, high = count_;
    while (low < high) {
      const size_t mid = (low + high) / 2;
      if (keys_[mid] < key)
        low = mid + 1;
      else
        high = mid;
    }
    return key != 0 && low < count_ && keys_[low] == key ? index_[low] : -1;
  }

 private:
  // Behind every equal key, so equal names stay in their table's order.
  constexpr void insert(NameKey key, uint8_t index) {
    size_t at = count_++;
    for (; at > 0 && keys_[at - 1] > key; --at) {
      keys_[at] = keys_[at - 1];
      index_[at] = index_[at - 1];
    }
    keys_[at] = key;
    index_[at] = index;
  }

  NameKey keys_[N] = {};
  uint8_t index_[N] = {};
  size_t count_ = 0;
};

}  // namespace keys
