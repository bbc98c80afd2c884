// The key-name search done the plain way, to hold the name index to: every
// name of a table compared in turn, the first alike wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "keys/key_names.h"
#include "keys/name_index.h"
#include "keystow/token_reader.h"

namespace keystow::testing {

template <typename Names>
int first_alike(const uint8_t* word, size_t length, int count, Names names) {
  for (int i = 0; i < count; ++i)
    if (same_word(word, length, names(i))) return i;
  return -1;
}

// The keyword, control-key and extended-key index of a word by a scan of
// each table and by the index; equal when the index is right.
struct NameSearch {
  int keyword, control, extended;
  bool operator==(const NameSearch&) const = default;
};

inline NameSearch scan_tables(const uint8_t* word, size_t length) {
  const std::span<const Keyword> k = keywords();
  return {first_alike(word, length, static_cast<int>(k.size()),
                      [k](int i) { return k[static_cast<size_t>(i)].name; }),
          first_alike(word, length, keys::kControlKeyCount,
                      [](int i) { return keys::control_key_names[i]; }),
          first_alike(word, length, keys::kExtendedKeyCount,
                      [](int i) { return keys::extended_key_names[i]; })};
}

inline NameSearch index_tables(const uint8_t* word, size_t length) {
  const keys::NameKey key = keys::name_key(word, length);
  return {keyword_index(key), keys::control_key_index(key), keys::extended_key_index(key)};
}

}  // namespace keystow::testing
