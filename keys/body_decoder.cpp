/*
 * Turns the words of a compiled macro body into readable source text. decode_body takes one code
 * at a time and passes it to decode_item, which gives statement codes to their own decoders and
 * the rest to simple_token for keys, accelerators and counts. Each item is decoded twice, first as
 * a trial on a copy of the Reader and then for real, so the decoders may write before they know
 * that the item is whole. The first item that fails sends everything from its start to hex_rest,
 * and decoding does not resume after it.
 */
#include "keys/body_decoder.h"

#include <optional>

#include "keys/compiled_form.h"
#include "keys/key_codes.h"
#include "keys/key_names.h"

namespace keys {
namespace {

constexpr uint16_t kFirstFunctionKeyScan = 59;  // F1; F10 is 68

// Leaves the brace open: the caller adds the number or character, if there is one, and the '}'.
void braced_open(Sink& out, std::string_view name) {
  out.put('{');
  out.write(name);
}

// The first scan code that names c, as the compiler's search finds it.
uint16_t first_scan_for(uint16_t c) {
  for (uint16_t scan = kFirstScanCode; scan <= kLastScanCode; ++scan)
    if (key_char_for_scan(scan) == c) return scan;
  // 0 lies outside the search and means that no scan code gives c.
  return 0;
}

void accelerator_token(Sink& out, uint16_t scan) {
  if (scan >= kFirstFunctionKeyScan && scan < kFirstFunctionKeyScan + 10) {
    braced_open(out, "AccF");
    write_decimal(out, scan - kFirstFunctionKeyScan + 1);
  } else if (const uint16_t c = key_char_for_scan(scan);
             c > ' ' && c < 0x7F && first_scan_for(c) == scan) {
    // Only the first scan code of a character is shown by that character; a later one that gives
    // the same character falls to the numeric form, so the two can be told apart.
    braced_open(out, "Acc");
    out.put(static_cast<char>(c));
  } else {
    braced_open(out, "Acc#");
    write_decimal(out, scan);
  }
  out.put('}');
}

// A keystroke as it would be written in macro source.
void key_token(Sink& out, uint16_t code) {
  // '{' is left out because it opens a token; it is written as {Chr123} below.
  if (code >= ' ' && code < 0x7F && code != '{') return out.put(static_cast<char>(code));
  if (code == '{' || (code >= 0x7F && code <= 0xFF)) {
    braced_open(out, "Chr");
    // Codes here run from 123 to 255, so there are exactly three digits: 0x7F gives 1, 2 and 7.
    out.put(static_cast<char>('0' + code / 100));
    out.put(static_cast<char>('0' + code / 10 % 10));
    out.put(static_cast<char>('0' + code % 10));
  } else {
    out.put('{');
    write_key_name(out, code);
  }
  out.put('}');
}

void simple_token(Sink& out, uint16_t code) {
  switch (code) {
    case kCharIn:
      return out.write("{CharIn}");
    case kLineIn:
      return out.write("{LineIn}");
    case kPaste:
      return out.write("{PASTE}");
    case kGoto:
      return out.write("{GOTO}");
  }
  const uint16_t high = code & 0xFF00, low = code & 0xFF;
  // A low byte past the last scan code is not looked up; it goes on to key_token as an ordinary
  // code.
  if (high == kAccelerator && low <= kLastScanCode) return accelerator_token(out, low);
  if (high == kCount) {
    braced_open(out, "D");
    // The high byte marks a count and the low byte holds it, so a low byte of 12 gives {D12}.
    write_decimal(out, low);
    return out.put('}');
  }
  key_token(out, code);
}

// Letters are stored as 0 to 25 but digits as their character codes: 3 gives %d, 55 gives %7, and
// 30, which is neither, gives %#30.
void variable(Sink& out, uint16_t number) {
  out.put('%');
  if (number < 26) return out.put(static_cast<char>('a' + number));
  if (number >= '0' && number <= '9') return out.put(static_cast<char>(number));
  out.put('#');
  write_decimal(out, number);
}

void quoted(Sink& out, std::span<const uint8_t> bytes) {
  out.put('"');
  write_escaped(out, bytes);
  out.put('"');
}

// Reads a body without ever passing its end; every read says whether the
// bytes were there.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> body) : body_(body) {}

  bool at_end() const { return at_ == body_.size(); }
  size_t position() const { return at_; }
  // Cannot wrap, because at_ moves only after a check that the bytes are there.
  size_t left() const { return body_.size() - at_; }

  std::optional<uint16_t> word() {
    if (left() < 2) return std::nullopt;
    // Low byte first, put together bytewise so that a word may start at an odd position: 34 12 in
    // hex reads as 0x1234.
    const auto value = static_cast<uint16_t>(body_[at_] | body_[at_ + 1] << 8);
    at_ += 2;
    return value;
  }
  std::optional<int16_t> number() {
    const auto w = word();
    if (!w) return std::nullopt;
    return static_cast<int16_t>(*w);
  }
  // A NUL-terminated string without its NUL, which is consumed.
  std::optional<std::span<const uint8_t>> string() {
    size_t n = 0;
    while (n < left() && body_[at_ + n] != 0) ++n;
    // No NUL before the end: the position stays where it was. A string that is found is a view
    // into the body, not a copy.
    if (n == left()) return std::nullopt;
    const auto text = body_.subspan(at_, n);
    at_ += n + 1;
    return text;
  }
  std::optional<std::span<const uint8_t>> bytes(size_t count) {
    if (left() < count) return std::nullopt;
    const auto run = body_.subspan(at_, count);
    at_ += count;
    return run;
  }

 private:
  std::span<const uint8_t> body_;
  size_t at_ = 0;
};

// Each statement decoder writes as it reads and answers false when the
// body ends before the statement does; decode_body tries it on a NullSink
// first, so that nothing of a broken statement is shown.

bool decode_menu(Reader& r, Sink& out) {
  out.write("{MENU");
  for (;;) {
    const auto item = r.word();
    if (!item) return false;
    if (*item == kMenuEnd) break;
    out.put(';');
    // An item is a single code, so a statement's code in a menu takes no arguments from the body.
    simple_token(out, *item);
  }
  out.put('}');
  return true;
}

bool decode_text(Reader& r, Sink& out) {
  // Declarators are evaluated from left to right, so the column is read before the row.
  const auto column = r.number(), row = r.number();
  const auto size = r.word();
  // The size counts the closing CR and LF, so a size of 7 means 5 bytes of text; below 2 the
  // subtraction for count would wrap.
  if (!column || !row || !size || *size < 2) return false;
  const auto text = r.bytes(*size);
  if (!text) return false;
  const size_t count = *size - 2u;
  if ((*text)[count] != 0x0D || (*text)[count + 1] != 0x0A) return false;
  const auto end = r.word();
  if (!end || *end != kTextEnd) return false;
  out.write("{TEXT;");
  write_decimal(out, *column);
  out.put(';');
  write_decimal(out, *row);
  out.put(';');
  quoted(out, text->first(count));
  out.put('}');
  return true;
}

// The body holds the second number first; it is shown as it was written.
bool decode_if(Reader& r, Sink& out) {
  const auto first = r.word();
  if (!first) return false;
  out.write("{IF;");
  if (*first == kVariableMark) {
    const auto var = r.word();
    if (!var) return false;
    variable(out, *var);
  } else {
    const auto written_first = r.number();
    if (!written_first) return false;
    write_decimal(out, *written_first);
    out.put(';');
    // The word read first is written last: 5 followed by 3 in the body comes out as {IF;3;5; and
    // so on.
    write_decimal(out, static_cast<int16_t>(*first));
  }
  const auto text = r.string();
  const auto target = r.word();
  if (!text || !target) return false;
  out.put(';');
  quoted(out, *text);
  out.put(';');
  simple_token(out, *target);
  out.put('}');
  return true;
}

bool decode_let(Reader& r, Sink& out) {
  const auto var = r.word();
  // Without a variable the string is not read at all, so the one test of text covers both.
  const auto text = var ? r.string() : std::nullopt;
  if (!text) return false;
  out.write("{LET;");
  variable(out, *var);
  out.put(';');
  quoted(out, *text);
  out.put('}');
  return true;
}

// The blank that pads an even prompt is not part of it.
bool decode_input(Reader& r, Sink& out) {
  auto prompt = r.string();
  const auto var = prompt ? r.word() : std::nullopt;
  if (!var) return false;
  // Takes off one blank at most, and the test for an empty prompt must come first because back()
  // needs a byte.
  if (!prompt->empty() && prompt->back() == ' ') *prompt = prompt->first(prompt->size() - 1);
  out.write("{INPUT;");
  quoted(out, *prompt);
  out.put(';');
  variable(out, *var);
  out.put('}');
  return true;
}

// The parameters come before the target in the body and after it in the
// source: they are read twice.
bool decode_gosub(Reader& r, Sink& out) {
  // The copy keeps its own position at the first parameter while r goes on past the mark to the
  // target. Words 0, 1, mark, target come out as the target followed by ;%a;%b.
  Reader parameters = r;
  for (;;) {
    const auto word = r.word();
    if (!word) return false;
    if (*word == kVariableMark) break;
  }
  const auto target = r.word();
  if (!target) return false;
  out.write("{GOSUB;");
  simple_token(out, *target);
  // Dereferenced without a test because the loop above has already found the mark in these same
  // words.
  for (auto word = parameters.word(); *word != kVariableMark; word = parameters.word()) {
    out.put(';');
    variable(out, *word);
  }
  out.put('}');
  return true;
}

bool decode_type(Reader& r, Sink& out) {
  const auto var = r.word();
  if (!var) return false;
  out.write("{TYPE;");
  variable(out, *var);
  out.put('}');
  return true;
}

// One item from a code already read.
bool decode_item(uint16_t code, Reader& r, Sink& out) {
  switch (code) {
    case kMenu:
      return decode_menu(r, out);
    case kText:
      return decode_text(r, out);
    case kIf:
      return decode_if(r, out);
    case kLet:
      return decode_let(r, out);
    case kInput:
      return decode_input(r, out);
    case kGosub:
      return decode_gosub(r, out);
    case kType:
      return decode_type(r, out);
  }
  // Any other code is complete in its one word, so this cannot fail.
  simple_token(out, code);
  return true;
}

void hex_rest(Sink& out, std::span<const uint8_t> bytes) {
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    out.put('{');
    write_hex_word(out, static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    out.put('}');
  }
  // An odd number of bytes leaves one over, shown with two digits: three bytes give one word token
  // and one byte token.
  if (i < bytes.size()) {
    out.write("{0x");
    write_hex(out, bytes[i], 2);
    out.put('}');
  }
}

}  // namespace

void decode_body(std::span<const uint8_t> body, Sink& out) {
  Reader reader(body);
  while (!reader.at_end()) {
    const size_t start = reader.position();
    const auto code = reader.word();
    // Copied after the code is read, so the trial and the real pass start at the same argument
    // bytes.
    Reader trial = reader;
    NullSink none;
    // A single byte left at the end gives no code and lands here too. start lies before the code
    // word, so the hex shows the failed item's code as well.
    if (!code || !decode_item(*code, trial, none)) return hex_rest(out, body.subspan(start));
    // The result needs no test, since the trial succeeded on the same bytes. This call is what
    // moves reader past the item's arguments.
    decode_item(*code, reader, out);
  }
}

}  // namespace keys
