/*
 * Walks a compiled body item by item and builds source-like text from it. decode_body hands a
 * Reader to decode_item, which takes one code word and either passes the Reader on to that
 * statement's decoder or lets simple_token name the code. The Reader's position is the state they
 * share: each decoder must consume exactly its own arguments, in stored order, or the next item
 * starts at the wrong word. A decoder that runs out of bytes or misses an expected end returns
 * nothing, and decode_body then shows the rest as hex.
 */
#include "keystow/body_decoder.h"

#include <cstdio>
#include <optional>

#include "keystow/compiled_form.h"
#include "keystow/key_names.h"

namespace keystow {
namespace {

// The character that names each scan code, as the resident answers it.
constexpr char kScanChars[84] = {
    0,   27,  '1', '2', '3', '4', '5',  '6', '7', '8',  '9', '0', '-', '=', 8,   9,   'Q',
    'W', 'E', 'R', 'T', 'Y', 'U', 'I',  'O', 'P', '[',  ']', 13,  0,   'A', 'S', 'D', 'F',
    'G', 'H', 'J', 'K', 'L', ';', '\'', '`', 0,   '\\', 'Z', 'X', 'C', 'V', 'B', 'N', 'M',
    ',', '.', '/', 0,   '*', 0,   ' ',  0,   'a', 'b',  'c', 'd', 'e', 'f', 'g', 'h', 'i',
    'j', 0,   0,   '7', '8', '9', '-',  '4', '5', '6',  '+', '1', '2', '3', '0', '.'};

std::string decimal(long value) {
  return std::to_string(value);
}

std::string braced(const std::string& name) {
  return "{" + name + "}";
}

// The first scan code that names c, as the compiler's search finds it.
int first_scan_for(char c) {
  for (int scan = kFirstScanCode; scan <= kLastScanCode; ++scan)
    if (kScanChars[scan] == c) return scan;
  return 0;
}

// Scans 59 to 68 are the function keys, so 59 gives {AccF1}. A character names only the first scan
// that has it: '1' stands at 2 and 79, so 2 gives {Acc1} and 79 gives {Acc#79}.
std::string accelerator_token(unsigned scan) {
  if (scan >= 59 && scan <= 68) return braced("AccF" + decimal(scan - 58));
  const char c = scan <= kLastScanCode ? kScanChars[scan] : 0;
  if (c > ' ' && c < 0x7F && first_scan_for(c) == static_cast<int>(scan))
    return braced(std::string("Acc") + c);
  return braced("Acc#" + decimal(scan));
}

// A keystroke as it would be written in macro source.
std::string key_token(uint16_t code) {
  if (code >= ' ' && code < 0x7F && code != '{') return std::string(1, static_cast<char>(code));
  // A bare '{' would look like the start of a token, so it goes by number as {Chr123}; 0x7F gives
  // {Chr127}.
  if (code == '{' || (code >= 0x7F && code <= 0xFF)) {
    char text[16];
    std::snprintf(text, sizeof text, "{Chr%03u}", code);
    return text;
  }
  return braced(key_code_name(code));
}

std::string simple_token(uint16_t code) {
  switch (code) {
    case kCharIn:
      return "{CharIn}";
    case kLineIn:
      return "{LineIn}";
    case kPaste:
      return "{PASTE}";
    case kGoto:
      return "{GOTO}";
  }
  // The low byte carries the number: 0xFF1E is scan 30, {AccA}, and 0xFA05 is {D5}. An accelerator
  // with a scan above 83 falls through to key_token.
  const unsigned high = code >> 8, low = code & 0xFF;
  if (high == (kAccelerator >> 8) && low <= kLastScanCode) return accelerator_token(low);
  if (high == (kCount >> 8)) return braced("D" + decimal(low));
  return key_token(code);
}

std::string variable(uint16_t number) {
  // Letters are numbered from 0, digits keep their character code: 2 gives %c, 53 gives %5, and
  // 30, which is neither, gives %#30.
  if (number < 26) return std::string("%") + static_cast<char>('a' + number);
  if (number >= '0' && number <= '9') return std::string("%") + static_cast<char>(number);
  return "%#" + decimal(number);
}

std::string quoted(const uint8_t* bytes, size_t count) {
  std::string text = "\"";
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = bytes[i];
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      text += escape;
    }
  }
  return text + "\"";
}

// Reads a body without ever passing its end; every read says whether the
// bytes were there.
class Reader {
 public:
  Reader(const uint8_t* body, size_t length) : body_(body), length_(length) {}

  bool at_end() const { return at_ == length_; }
  size_t position() const { return at_; }
  // Cannot wrap: each move of at_ is checked against the bytes left, so at_ never passes length_.
  size_t left() const { return length_ - at_; }
  const uint8_t* here() const { return body_ + at_; }

  std::optional<uint16_t> word() {
    // A failed read leaves the position where it was.
    if (left() < 2) return std::nullopt;
    const uint16_t value = static_cast<uint16_t>(body_[at_] | body_[at_ + 1] << 8);
    at_ += 2;
    return value;
  }
  std::optional<int16_t> number() {
    auto w = word();
    if (!w) return std::nullopt;
    return static_cast<int16_t>(*w);
  }
  // A NUL-terminated string, shown quoted; the NUL is consumed.
  std::optional<std::string> string(bool drop_pad_blank = false) {
    size_t n = 0;
    while (n < left() && body_[at_ + n] != 0) ++n;
    // No NUL before the end of the body, so nothing is consumed.
    if (n == left()) return std::nullopt;
    const uint8_t* start = here();
    at_ += n + 1;
    // at_ is already past the NUL, so this changes only the text shown, not where the next read
    // starts. One blank goes, even if several stand there.
    if (drop_pad_blank && n > 0 && start[n - 1] == ' ') --n;
    return quoted(start, n);
  }
  bool skip(size_t count) {
    if (left() < count) return false;
    at_ += count;
    return true;
  }

 private:
  const uint8_t* body_;
  size_t length_;
  size_t at_ = 0;
};

using Decoded = std::optional<std::string>;

Decoded decode_menu(Reader& r) {
  std::string text = "{MENU";
  for (;;) {
    auto item = r.word();
    if (!item) return std::nullopt;
    if (*item == kMenuEnd) return text + "}";
    // An item is a single word; a statement keyword here gets no arguments read.
    text += ";" + simple_token(*item);
  }
}

Decoded decode_text(Reader& r) {
  auto column = r.number(), row = r.number();
  auto size = r.word();
  // The size counts the closing CR and LF, so a five-character text has size 7 and anything below
  // 2 would wrap the subtraction below. The check of left() keeps the direct reads through bytes
  // inside the body.
  if (!column || !row || !size || *size < 2 || r.left() < *size) return std::nullopt;
  const uint8_t* bytes = r.here();
  const size_t count = *size - 2u;
  if (bytes[count] != 0x0D || bytes[count + 1] != 0x0A) return std::nullopt;
  r.skip(*size);
  auto end = r.word();
  if (!end || *end != kTextEnd) return std::nullopt;
  return "{TEXT;" + decimal(*column) + ";" + decimal(*row) + ";" + quoted(bytes, count) + "}";
}

// The body holds the second number first; it is shown as it was written.
Decoded decode_if(Reader& r) {
  auto first = r.word();
  if (!first) return std::nullopt;
  std::string condition;
  if (*first == kVariableMark) {
    auto var = r.word();
    if (!var) return std::nullopt;
    condition = variable(*var);
  } else {
    // Stored words 5 and 3 come out as 3;5.
    auto written_first = r.number();
    if (!written_first) return std::nullopt;
    condition = decimal(*written_first) + ";" + decimal(static_cast<int16_t>(*first));
  }
  auto text = r.string();
  auto target = r.word();
  if (!text || !target) return std::nullopt;
  return "{IF;" + condition + ";" + *text + ";" + simple_token(*target) + "}";
}

Decoded decode_let(Reader& r) {
  auto var = r.word();
  auto text = var ? r.string() : std::nullopt;
  if (!text) return std::nullopt;
  return "{LET;" + variable(*var) + ";" + *text + "}";
}

Decoded decode_input(Reader& r) {
  auto prompt = r.string(true);
  auto var = prompt ? r.word() : std::nullopt;
  if (!var) return std::nullopt;
  return "{INPUT;" + *prompt + ";" + variable(*var) + "}";
}

Decoded decode_gosub(Reader& r) {
  // The parameters are stored ahead of the target but shown after it, so they are collected here
  // first.
  std::string parameters;
  for (;;) {
    auto word = r.word();
    if (!word) return std::nullopt;
    if (*word == kVariableMark) break;
    parameters += ";" + variable(*word);
  }
  auto target = r.word();
  if (!target) return std::nullopt;
  return "{GOSUB;" + simple_token(*target) + parameters + "}";
}

Decoded decode_type(Reader& r) {
  auto var = r.word();
  if (!var) return std::nullopt;
  return "{TYPE;" + variable(*var) + "}";
}

Decoded decode_item(Reader& r) {
  // The result is used untested: the caller must have checked that two bytes are left, as
  // decode_body does.
  const uint16_t code = *r.word();
  switch (code) {
    case kMenu:
      return decode_menu(r);
    case kText:
      return decode_text(r);
    case kIf:
      return decode_if(r);
    case kLet:
      return decode_let(r);
    case kInput:
      return decode_input(r);
    case kGosub:
      return decode_gosub(r);
    case kType:
      return decode_type(r);
  }
  return simple_token(code);
}

std::string hex_rest(const uint8_t* bytes, size_t count) {
  std::string text;
  size_t i = 0;
  // Comparing i + 1 avoids a subtraction that would wrap for a count of 0. Bytes 41 00 42 give one
  // word, then {0x42}.
  for (; i + 1 < count; i += 2)
    text += braced(hex_word(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8)));
  if (i < count) {
    char last[8];
    std::snprintf(last, sizeof last, "{0x%02X}", bytes[i]);
    text += last;
  }
  return text;
}

}  // namespace

std::string decode_body(const uint8_t* body, size_t length) {
  if (body == nullptr) return "";
  Reader reader(body, length);
  std::string text;
  while (!reader.at_end()) {
    // A decoder may fail after reading part of its item, so the hex has to start from the item's
    // own code word.
    const size_t start = reader.position();
    // A single last byte cannot hold a code and goes to hex. Every decoded item takes at least one
    // word, so the loop ends.
    Decoded item = reader.left() >= 2 ? decode_item(reader) : std::nullopt;
    if (!item) return text + hex_rest(body + start, length - start);
    text += *item;
  }
  return text;
}

}  // namespace keystow
