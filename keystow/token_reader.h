// The macro token reader: literal keystrokes, comment lines, control bytes
// and the brace tokens (keywords, accelerators, counts, key names, the
// numeric key form), each giving one 16-bit code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "binding/binding.h"
#include "keys/compiled_form.h"
#include "keys/name_index.h"
#include "keystow/compile_observer.h"
#include "keystow/source_text.h"

namespace keystow {

using keys::NO_CODE;

struct Token {
  size_t position = 0;  // just after the token
  uint16_t code = NO_CODE;
};

// The statement keywords, each with its code, in the order they are tried.
using Keyword = keys::StatementKeyword;
std::span<const Keyword> keywords();
// The index of the first keyword spelt as the word of that key, or -1.
int keyword_index(keys::NameKey word);

// Two words are equal when both are non-empty, of the same length and
// alike letter by letter with A to Z taken as a to z.
bool same_word(const uint8_t* word, size_t length, const char* name);

class TokenReader {
 public:
  TokenReader(binding::Binding& b, SourceText text, CompileObserver* observer = nullptr)
      : b_(b), text_(text), observer_(observer) {}

  // Reads one token at p. end bounds only the comment skip and the search
  // for the rest of a brace token; no scan passes the end of the text.
  Token read_token(size_t p, size_t end);
  // From the first character after a '{': the position after the rest of
  // the brace token.
  size_t skip_past_token(size_t p, size_t end) const;

  const SourceText& text() const { return text_; }
  // Told what the reading meets; null when nobody listens.
  CompileObserver* observer() const { return observer_; }

 private:
  // The word of a brace token, folded for the name tables.
  keys::NameKey word_at(size_t p) const;

  std::optional<Token> comment(size_t p, size_t end) const;
  std::optional<Token> control_byte(size_t p) const;
  std::optional<Token> literal(size_t p);
  Token brace(size_t p, size_t end);
  std::optional<uint16_t> keyword(keys::NameKey word) const;
  std::optional<uint16_t> accelerator(size_t p);
  std::optional<uint16_t> count(size_t p) const;
  std::optional<int> control_name(keys::NameKey word) const;
  std::optional<int> extended_name(keys::NameKey word) const;
  std::optional<int16_t> numeric_form(size_t p) const;
  Token literal_brace(size_t p);

  uint8_t accelerator_char(size_t p) const;
  uint16_t key_code(int value);

  binding::Binding& b_;
  SourceText text_;
  CompileObserver* observer_ = nullptr;
};

}  // namespace keystow
