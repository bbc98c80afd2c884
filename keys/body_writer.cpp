#include "keys/body_writer.h"

#include <optional>
#include <string_view>

#include "host/ascii.h"
#include "keys/compiled_form.h"
#include "keys/key_codes.h"
#include "keys/key_names.h"

namespace keys {
namespace {

constexpr size_t kLineWidth = 72;
// The numeric key form of a number that names no key: the loader's token
// for "no key".
constexpr uint16_t kNoKeyNumber = 256;
constexpr uint8_t kLineFeed = 0x0A;

// Where a token stands decides which of its spellings read back as it.
enum class Place {
  kBody,          // a keystroke of the body itself
  kMenuItem,      // followed by ';'
  kLastMenuItem,  // followed by ";}", which it must consume
  kIfTarget,      // followed by the statement's '}', which it must consume
  kGosubTarget,
  kHeaderKey,
};

const char* keyword_name(uint16_t code) {
  for (const StatementKeyword& k : kStatementKeywords)
    if (k.code == code) return k.name;
  return nullptr;
}

bool same_name(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (host::ascii_lower(*a) != host::ascii_lower(*b)) return false;
  return *a == *b;
}

// The loader searches the control names first, so an extended name that
// is also a control name never reaches its extended key.
bool extended_name_reaches(unsigned index) {
  if (extended_key_names[index][0] == '\0') return false;
  for (const auto& name : control_key_names)
    if (same_name(name, extended_key_names[index])) return false;
  return true;
}

bool is_alphanumeric(uint16_t c) {
  return c <= 0xFF && (host::is_ascii_letter(static_cast<uint8_t>(c)) || (c >= '0' && c <= '9'));
}

// The first scan code that names c, as the loader's search finds it.
uint16_t first_scan_for(uint16_t c) {
  for (uint16_t scan = kFirstScanCode; scan <= kLastScanCode; ++scan)
    if (key_char_for_scan(scan) == c) return scan;
  return 0;
}

bool variable_fits(uint16_t number) {
  return number < 26 || (number >= '0' && number <= '9');
}

char variable_char(uint16_t number) {
  return static_cast<char>(number < 26 ? 'a' + number : number);
}

// Passes text on and keeps what decides how the next token reads: whether
// it starts a line (where ';' comments the line out and '*' ends the
// body), and whether a brace token came just before it (whose end takes a
// following ';' and '}' with it).
class NotationSink final : public Sink {
 public:
  NotationSink(Sink& out, Layout layout)
      : out_(out), layout_(layout), line_start_(layout == Layout::kLines) {}

  void write(std::string_view text) override {
    for (char c : text) {
      ++column_;
      if (static_cast<uint8_t>(c) == kLineFeed) column_ = 0;
    }
    if (!text.empty()) line_start_ = false;
    out_.write(text);
  }
  void raw(std::span<const uint8_t> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  bool line_start() const { return line_start_; }
  bool after_brace = false;
  bool break_due = false;  // after an Enter key

  // Between two items of the body, where a line end types nothing.
  void next_item() {
    if (layout_ != Layout::kLines || line_start_) return;
    if (!break_due && column_ < kLineWidth) return;
    put('\n');
    line_start_ = true;
    after_brace = false;
    break_due = false;
  }

 private:
  Sink& out_;
  Layout layout_;
  bool line_start_;
  size_t column_ = 0;
};

void braced(NotationSink& out, std::string_view name) {
  out.put('{');
  out.write(name);
  out.put('}');
}

// {Chr065}: the loader hands the number after three characters to
// KeyCodeFor; numbers that wrap to -1 to -132 give the extended keys.
void numeric(NotationSink& out, uint16_t number) {
  out.write("{Chr");
  if (number < 100) out.put('0');
  if (number < 10) out.put('0');
  write_decimal(out, number);
  out.put('}');
}

bool braced_key(NotationSink& out, uint16_t code) {
  if (code <= ' ') {
    braced(out, control_key_names[code]);
    return true;
  }
  if (code <= 0xFF) {
    numeric(out, code);
    return true;
  }
  const unsigned extended = code >> 8;
  if ((code & 0xFF) != 0 || extended > kLastExtendedKey) return false;
  if (extended_name_reaches(extended))
    braced(out, extended_key_names[extended]);
  else
    numeric(out, static_cast<uint16_t>(0x10000 - extended));
  return true;
}

// The loader reads "Acc", then takes the character after it in capitals
// when '}' follows, 'j' for a 1 and 0 ({AccF10}), and otherwise the second
// character plus 0x30: {AccF1} is 'a'. The code is the first scan code of
// that character; one that none has gives the bare accelerator.
bool accelerator(NotationSink& out, uint16_t scan, bool closes) {
  if (scan == 0) {
    braced(out, "Acc~");
    return true;
  }
  const uint16_t c = key_char_for_scan(scan);
  if (first_scan_for(c) != scan) return false;
  if (c >= 'a' && c <= 'j') {
    out.write("{AccF");
    write_decimal(out, c - 'a' + 1);
    out.put('}');
  } else if (c > ' ' && c < 0x7F && !(c == ';' && closes)) {
    out.write("{Acc");
    out.put(static_cast<char>(c));
    out.put('}');
  } else if (c == ' ') {
    braced(out, "Acc ");
  } else {
    // Control characters, and a ';' that would stop the token short of
    // the statement's end.
    out.write("{AccF");
    out.put(static_cast<char>(c - 0x30));
    out.put('}');
  }
  return true;
}

bool braced_token(NotationSink& out, uint16_t code, Place place) {
  if (const char* name = keyword_name(code)) {
    braced(out, name);
    return true;
  }
  if (code == NO_CODE) {
    numeric(out, kNoKeyNumber);
    return true;
  }
  const uint16_t high = code & 0xFF00, low = code & 0xFF;
  if (high == kAccelerator)
    return accelerator(out, low, place == Place::kIfTarget || place == Place::kLastMenuItem);
  if (high == kCount) {
    out.write("{D");
    write_decimal(out, low);
    out.put('}');
    return true;
  }
  return braced_key(out, code);
}

bool literal_fits(uint16_t code, Place place, const NotationSink& out) {
  if (code == ' ') return place == Place::kBody;
  if (code < ' ' || code >= 0x7F || code == '{') return false;
  switch (place) {
    case Place::kBody:
      if (code == ';') return !out.line_start() && !out.after_brace;
      if (code == '}') return !out.after_brace;
      if (code == '*' || code == '!') return !out.line_start();
      return true;
    case Place::kMenuItem:
      return code != ';' && code != '}';
    case Place::kGosubTarget:
      return is_alphanumeric(code);
    case Place::kHeaderKey:
      return true;
    case Place::kLastMenuItem:
    case Place::kIfTarget:
      return false;
  }
  return false;
}

// Any token code where a token stands. A body and a menu never hold "no
// code": the loader drops it there.
bool write_token(NotationSink& out, uint16_t code, Place place) {
  if (code == NO_CODE &&
      (place == Place::kBody || place == Place::kMenuItem || place == Place::kLastMenuItem))
    return false;
  if (literal_fits(code, place, out)) {
    out.put(static_cast<char>(code));
    out.after_brace = false;
    return true;
  }
  if (!braced_token(out, code, place)) return false;
  out.after_brace = true;
  return true;
}

// Reads a body without ever passing its end; every read says whether the
// bytes were there.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> body) : body_(body) {}

  bool at_end() const { return at_ == body_.size(); }
  size_t left() const { return body_.size() - at_; }

  std::optional<uint16_t> word() {
    if (left() < 2) return std::nullopt;
    const auto value = static_cast<uint16_t>(body_[at_] | body_[at_ + 1] << 8);
    at_ += 2;
    return value;
  }
  // A NUL-terminated string without its NUL, which is consumed.
  std::optional<std::span<const uint8_t>> string() {
    size_t n = 0;
    while (n < left() && body_[at_ + n] != 0) ++n;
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

// A statement's text runs to its stop character, and a line that starts
// with '*' would end the body in the middle of it.
bool text_fits(std::span<const uint8_t> text, uint8_t stop) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == stop) return false;
    if (text[i] == kLineFeed && i + 1 < text.size() && text[i + 1] == '*') return false;
  }
  return true;
}

bool write_string_text(NotationSink& out, std::span<const uint8_t> text, uint8_t stop) {
  if (text.size() > kStringCap || !text_fits(text, stop)) return false;
  out.raw(text);
  return true;
}

void write_variable(NotationSink& out, uint16_t number) {
  out.put('%');
  out.put(variable_char(number));
}

// Each statement writer answers false when the bytes are not the
// statement's, or not ones that its source form gives.

// {MENU;item;...;item;}: the last item must take the closing ";}" with it.
bool write_menu(Reader& r, NotationSink& out) {
  Reader items = r;
  int count = 0;
  for (auto item = r.word(); item != kMenuEnd; item = r.word()) {
    if (!item) return false;
    ++count;
  }
  if (count > kMenuItems) return false;
  out.write("{MENU;");
  for (int i = 0; i < count; ++i) {
    const Place place = i + 1 == count ? Place::kLastMenuItem : Place::kMenuItem;
    if (!write_token(out, *items.word(), place)) return false;
    out.put(';');
  }
  out.put('}');
  return true;
}

// {TEXT;column;row;text}: the numbers were capped at 76 and 19.
bool write_text(Reader& r, NotationSink& out) {
  const auto column = r.word(), row = r.word(), size = r.word();
  if (!column || !row || !size || *size < 2) return false;
  const auto text = r.bytes(*size);
  const auto end = r.word();
  if (!text || !end || *end != kTextEnd) return false;
  const size_t count = *size - 2u;
  if ((*text)[count] != 0x0D || (*text)[count + 1] != kLineFeed) return false;
  const auto column_number = static_cast<int16_t>(*column);
  const auto row_number = static_cast<int16_t>(*row);
  if (column_number > kTextColumnCap || row_number > kTextRowCap) return false;
  if (!text_fits(text->first(count), '}')) return false;
  out.write("{TEXT;");
  write_decimal(out, column_number);
  out.put(';');
  write_decimal(out, row_number);
  out.put(';');
  out.raw(text->first(count));
  out.put('}');
  return true;
}

// The body holds the second number first, or a mark and a variable; a
// second number of -1 reads as the mark, and that is written as numbers
// when the word after it is no variable.
bool write_if(Reader& r, NotationSink& out) {
  const auto first = r.word(), second = r.word();
  const auto text = second ? r.string() : std::nullopt;
  const auto target = text ? r.word() : std::nullopt;
  if (!target) return false;
  out.write("{IF;");
  if (*first == kVariableMark && variable_fits(*second)) {
    write_variable(out, *second);
  } else {
    write_decimal(out, static_cast<int16_t>(*second));
    out.put(';');
    write_decimal(out, static_cast<int16_t>(*first));
  }
  out.put(';');
  if (!write_string_text(out, *text, ';')) return false;
  out.put(';');
  if (!write_token(out, *target, Place::kIfTarget)) return false;
  out.put('}');
  return true;
}

// {LET;%v;text}
bool write_let(Reader& r, NotationSink& out) {
  const auto var = r.word();
  const auto text = var ? r.string() : std::nullopt;
  if (!text || !variable_fits(*var)) return false;
  out.write("{LET;");
  write_variable(out, *var);
  out.put(';');
  if (!write_string_text(out, *text, '}')) return false;
  out.put('}');
  return true;
}

// {INPUT;prompt;%v}: an even prompt was padded with a blank, so the stored
// one is odd; the pad is left for the loader to add again. The keyword's
// own token takes one '}' after its ';', so a prompt that starts with '}'
// gets one more.
bool write_input(Reader& r, NotationSink& out) {
  auto prompt = r.string();
  const auto var = prompt ? r.word() : std::nullopt;
  if (!var || prompt->size() % 2 == 0 || !variable_fits(*var)) return false;
  if (!text_fits(*prompt, ';')) return false;
  if (prompt->back() == ' ') *prompt = prompt->first(prompt->size() - 1);
  out.write("{INPUT;");
  if (!prompt->empty() && prompt->front() == '}') out.put('}');
  out.raw(*prompt);
  out.put(';');
  write_variable(out, *var);
  out.put('}');
  return true;
}

// {GOSUB;target;%a;%b}: the parameters come before the target in the body
// and after it in the source; only letters name them.
bool write_gosub(Reader& r, NotationSink& out) {
  Reader parameters = r;
  for (auto word = r.word(); word != kVariableMark; word = r.word())
    if (!word || *word >= 26) return false;
  const auto target = r.word();
  if (!target) return false;
  out.write("{GOSUB;");
  if (!write_token(out, *target, Place::kGosubTarget)) return false;
  for (auto word = parameters.word(); *word != kVariableMark; word = parameters.word()) {
    out.put(';');
    write_variable(out, *word);
  }
  out.put('}');
  return true;
}

// {TYPE;%v}
bool write_type(Reader& r, NotationSink& out) {
  const auto var = r.word();
  if (!var || !variable_fits(*var)) return false;
  out.write("{TYPE;");
  write_variable(out, *var);
  out.put('}');
  return true;
}

bool write_statement(uint16_t code, Reader& r, NotationSink& out) {
  switch (code) {
    case kMenu:
      return write_menu(r, out);
    case kText:
      return write_text(r, out);
    case kIf:
      return write_if(r, out);
    case kLet:
      return write_let(r, out);
    case kInput:
      return write_input(r, out);
    case kGosub:
      return write_gosub(r, out);
    case kType:
      return write_type(r, out);
  }
  return false;
}

bool is_statement(uint16_t code) {
  return code == kMenu || code == kText || code == kIf || code == kLet || code == kInput ||
         code == kGosub || code == kType;
}

// A statement leaves nothing of itself for the next token to take, but a
// menu steps over a ';' after its last item as after every other.
bool write_item(uint16_t code, Reader& r, NotationSink& out) {
  if (!is_statement(code)) {
    if (!write_token(out, code, Place::kBody)) return false;
    out.break_due = code == '\r';
    return true;
  }
  if (!write_statement(code, r, out)) return false;
  out.after_brace = code == kMenu;
  return true;
}

bool write_items(std::span<const uint8_t> body, NotationSink& out) {
  Reader reader(body);
  while (!reader.at_end()) {
    const auto code = reader.word();
    if (!code) return false;
    out.next_item();
    if (!write_item(*code, reader, out)) return false;
  }
  return true;
}

}  // namespace

bool write_body(std::span<const uint8_t> body, Sink& out, Layout layout) {
  NullSink none;
  NotationSink trial(none, layout);
  if (!write_items(body, trial)) return false;
  NotationSink notation(out, layout);
  return write_items(body, notation);
}

bool write_key_token(Sink& out, uint16_t key) {
  NullSink none;
  NotationSink trial(none, Layout::kOneLine);
  if (!write_token(trial, key, Place::kHeaderKey)) return false;
  NotationSink notation(out, Layout::kOneLine);
  return write_token(notation, key, Place::kHeaderKey);
}

}  // namespace keys
