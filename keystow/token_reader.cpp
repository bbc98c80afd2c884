#include "keystow/token_reader.h"

#include <algorithm>

#include "binding/macro_services.h"
#include "host/ascii.h"
#include "keys/key_codes.h"
#include "keys/key_names.h"
#include "protocol/layout.h"

namespace keystow {

using keys::kAccelerator;
using keys::kCount;
using keys::kFirstScanCode;
using keys::kLastScanCode;

namespace {

constexpr keys::NameIndex<std::size(keys::kStatementKeywords)> kKeywordIndex([](size_t i) {
  return keys::kStatementKeywords[i].name;
});

// NUL is in the set because the text reads as 0 past its end; without it word_at would never stop
// there.
bool ends_word(uint8_t c) {
  return c == 0 || c == '\t' || c == kLineFeed || c == ' ' || c == ';' || c == '<' || c == '}';
}

bool is_line_end(uint8_t c) {
  return c == kLineFeed || c == kCarriageReturn;
}

}  // namespace

std::span<const Keyword> keywords() {
  return keys::kStatementKeywords;
}

int keyword_index(keys::NameKey word) {
  return kKeywordIndex.find(word);
}

bool same_word(const uint8_t* word, size_t length, const char* name) {
  size_t i = 0;
  for (; i < length && name[i] != '\0'; ++i)
    if (host::ascii_lower(word[i]) != host::ascii_lower(static_cast<uint8_t>(name[i])))
      return false;
  return length > 0 && i == length && name[i] == '\0';
}

Token TokenReader::read_token(size_t p, size_t end) {
  end = std::min(end, text_.length);
  if (auto token = comment(p, end)) return *token;
  // This also catches a position past the end, where the text reads as 0, so literal and brace
  // start from a real character.
  if (auto token = control_byte(p)) return *token;
  if (auto token = literal(p)) return *token;
  return brace(p, end);
}

size_t TokenReader::skip_past_token(size_t p, size_t end) const {
  end = std::min(end, text_.length);
  while (p < end && text_.at(p) != '}' && text_.at(p) != '<' && text_.at(p) != ';') ++p;
  // A '<' is left for the description reader.
  if (text_.at(p) != '<') {
    const bool closed = text_.at(p++) == '}';
    if (closed && text_.at(p) == ';') ++p;
  }
  // Takes in the brace that closes an enclosing statement: "{F2};}" ends after ";}", the pair
  // menu_closed looks for, and "{F1}}" ends after "}}", which compile_gosub tests.
  if (text_.at(p) == '}') ++p;
  return p;
}

keys::NameKey TokenReader::word_at(size_t p) const {
  size_t q = p;
  while (!ends_word(text_.at(q))) ++q;
  return keys::name_key(text_.bytes + p, q - p);
}

// A ';' that starts a line comments out the rest of that line.
std::optional<Token> TokenReader::comment(size_t p, size_t end) const {
  if (text_.at(p) != ';') return std::nullopt;
  if (p > 0 && !is_line_end(text_.at(p - 1))) return std::nullopt;
  // If end is not beyond p, the line skip returns p itself; the minimum of p + 1 keeps the
  // caller's loop moving.
  return Token{std::max(past_line_end(text_, p, end), p + 1), NO_CODE};
}

std::optional<Token> TokenReader::control_byte(size_t p) const {
  if (text_.at(p) >= 0x20) return std::nullopt;
  return Token{p + 1, NO_CODE};
}

std::optional<Token> TokenReader::literal(size_t p) {
  const uint8_t c = text_.at(p);
  if (c == '{') return std::nullopt;
  return Token{p + 1, key_code(c)};
}

Token TokenReader::brace(size_t p, size_t end) {
  const size_t q = p + 1;
  const keys::NameKey word = word_at(q);
  std::optional<uint16_t> code = keyword(word);
  if (!code) code = accelerator(q);
  if (!code) code = count(q);
  if (code) return Token{skip_past_token(q, end), *code};
  if (auto index = control_name(word)) return Token{skip_past_token(q, end), key_code(*index)};
  if (auto index = extended_name(word)) return Token{skip_past_token(q, end), key_code(-*index)};
  if (auto number = numeric_form(q)) return Token{skip_past_token(q, end), key_code(*number)};
  return literal_brace(p);
}

std::optional<uint16_t> TokenReader::keyword(keys::NameKey word) const {
  const int i = keyword_index(word);
  if (i < 0) return std::nullopt;
  return keys::kStatementKeywords[i].code;
}

// The character that an accelerator token names: a letter by its capital,
// F1 to F9 by 'a' to 'i' and F10 by 'j'.
uint8_t TokenReader::accelerator_char(size_t p) const {
  const uint8_t c1 = text_.at(p + 3), c2 = text_.at(p + 4);
  if (c2 == '}') return host::ascii_upper(c1);
  if (text_.at(p + 5) == '0') return 'j';
  return static_cast<uint8_t>(c2 + 0x30);
}

std::optional<uint16_t> TokenReader::accelerator(size_t p) {
  // The first letter may have either case, but both c's must be small.
  const bool prefix = (text_.at(p) == 'A' || text_.at(p) == 'a') && text_.at(p + 1) == 'c' &&
                      text_.at(p + 2) == 'c';
  if (!prefix) return std::nullopt;
  // The character is sign-extended before the comparison, so 0x80 is looked for as 0xFF80.
  const auto wanted =
      static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(accelerator_char(p))));
  // The lowest scan code that yields the character wins.
  for (uint16_t scan = kFirstScanCode; scan <= kLastScanCode; ++scan)
    if (binding::KeyCharForScan(b_, scan) == wanted)
      return static_cast<uint16_t>(kAccelerator | scan);
  if (observer_) observer_->accelerator_without_key(p - 1);
  return kAccelerator;  // no key yields that character
}

// Counts above 255 are kept at 255 so the code stays a count token.
std::optional<uint16_t> TokenReader::count(size_t p) const {
  if ((text_.at(p) != 'D' && text_.at(p) != 'd') || !is_digit(text_.at(p + 1))) return std::nullopt;
  // Taken as unsigned, 40000 is seen to be above 255 and reported; as the signed -25536 it would
  // slip past that test.
  const auto number = static_cast<uint16_t>(read_number(text_, p + 1).value);
  if (number > 255 && observer_) observer_->count_too_large(p - 1, number);
  return static_cast<uint16_t>(kCount | std::min<uint16_t>(number, 255));
}

std::optional<int> TokenReader::control_name(keys::NameKey word) const {
  const int i = keys::control_key_index(word);
  if (i < 0) return std::nullopt;
  return i;
}

std::optional<int> TokenReader::extended_name(keys::NameKey word) const {
  const int i = keys::extended_key_index(word);
  if (i < 0) return std::nullopt;
  return i;
}

// {Alt065}, {Chr065}: three characters of any kind, then three digits.
std::optional<int16_t> TokenReader::numeric_form(size_t p) const {
  if (!is_digit(text_.at(p + 3)) || !is_digit(text_.at(p + 4)) || !is_digit(text_.at(p + 5)))
    return std::nullopt;
  // Three digits are required, but read_number goes on through any that follow. Chr065 gives 65.
  return read_number(text_, p + 3).value;
}

// The brace is typed; the word and its closing brace follow as literals.
Token TokenReader::literal_brace(size_t p) {
  if (observer_) observer_->literal_brace(p);
  return Token{p + 1, key_code('{')};
}

// A value that names no key, or a resident gone, gives a token of nothing.
uint16_t TokenReader::key_code(int value) {
  const uint16_t key = binding::KeyCodeFor(b_, static_cast<uint16_t>(value));
  return b_.resident_lost() || key == protocol::kNoKey ? NO_CODE : key;
}

}  // namespace keystow
