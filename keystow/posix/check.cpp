#include "keystow/posix/check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "binding/binding.h"
#include "binding/posix/local_link.h"
#include "host/ascii.h"
#include "host/posix/whole_file.h"
#include "keys/key_codes.h"
#include "keys/key_names.h"
#include "keystow/compile_observer.h"
#include "keystow/keystow.h"
#include "keystow/macro_file.h"
#include "keystow/source_text.h"
#include "keystow/statement_compiler.h"
#include "keystow/token_reader.h"
#include "protocol/layout.h"
#include "protocol/services.h"

namespace keystow {
namespace {

using Text = std::span<const uint8_t>;

constexpr std::string_view kUsage = "Usage: keystow --check [macrofilename]\n";
// Sizes the table in distance, so nearest_name must turn longer words away before calling it.
constexpr size_t kLongestSuggested = 12;
// Used in the warning text alone; changing it does not change how the compiler limits a count.
constexpr uint16_t kLargestCount = 255;

// The compiler writes its loading messages here; the check has its own.
class Silent final : public host::Host {
 public:
  // Claims that all bytes were written, so the compiler's messages vanish without looking like a
  // failed write.
  host::Result<size_t> console_write(const void*, size_t count) override { return {count, {}}; }
  host::Result<size_t> console_read(void*, size_t) override { return {}; }
  int read_key() override { return -1; }
  bool console_is_terminal() override { return false; }
  host::Result<host::File> open(const char*, host::Open) override { return refused<host::File>(); }
  host::Result<size_t> read(host::File, void*, size_t) override { return refused<size_t>(); }
  host::Result<size_t> write(host::File, const void*, size_t) override { return refused<size_t>(); }
  host::Result<int64_t> seek(host::File, int64_t, host::Origin) override {
    return refused<int64_t>();
  }
  host::Status close(host::File) override { return host::fail(host::Error::kInvalid); }
  host::Status remove(const char*) override { return host::fail(host::Error::kInvalid); }
  host::Result<host::FileInfo> info(const char*) override { return refused<host::FileInfo>(); }
  host::Result<host::FileInfo> info(host::File) override { return refused<host::FileInfo>(); }
  host::Result<host::File> create_replacement(const char*) override {
    return refused<host::File>();
  }
  host::Status commit_replacement(host::File, const char*) override {
    return host::fail(host::Error::kInvalid);
  }
  void discard_replacement(host::File, const char*) override {}
  host::Result<host::Block> allocate(uint32_t) override { return refused<host::Block>(); }
  void release(host::Block) override {}
  void block_get(host::Block, uint32_t, void*, size_t) override {}
  void block_put(host::Block, uint32_t, const void*, size_t) override {}
  host::Result<size_t> read_block(host::File, host::Block, uint32_t, uint32_t) override {
    return refused<size_t>();
  }
  host::Result<size_t> write_block(host::File, host::Block, uint32_t, uint32_t) override {
    return refused<size_t>();
  }

 private:
  template <class T>
  static host::Result<T> refused() {
    // The error is what counts; T{} just fills the value.
    return {T{}, host::fail(host::Error::kInvalid)};
  }
};

// A store that takes every macro and answers the key services from the
// key tables, as the resident does.
class TableResident {
 public:
  TableResident()
      : link_([](binding::Registers& regs, uint8_t* segment) { answer(regs, segment); }),
        b_(link_) {
    // The signature has to be in place before ResidentFind looks for the resident.
    link_.place_signature(kSignatureParagraph, 0, kSignatureParagraph);
    areas_.description = b_.reserve(protocol::kDescriptionSize);
    // The buffers match the loader's in size. No source buffer is reserved, because the compiler
    // reads the caller's bytes directly.
    areas_.compiler.output = b_.reserve(kOutputSize);
    areas_.compiler.blank_description = b_.reserve(protocol::kDescriptionSize);
    b_.ResidentFind();
  }

  // Results come back through the observer alone; the number of slots filled is dropped.
  void compile(Text text, CompileObserver& observer) {
    Silent quiet;
    compile_macro_source(b_, quiet, areas_, SourceText{text.data(), text.size()}, &observer);
  }

 private:
  static constexpr uint32_t kSignatureParagraph = 0x0A30;

  // Takes the service number from bx and the first argument from the stack, and answers in ax.
  // Services other than the two key lookups, such as those that store a macro, get 0 and keep
  // nothing.
  static void answer(binding::Registers& regs, uint8_t* segment) {
    const binding::Segment s(segment);
    const uint16_t first = s.word(static_cast<uint16_t>(regs.sp + protocol::kFirstArgumentOffset));
    regs.ax = 0;
    if (regs.bx == protocol::kKeyCodeFor) regs.ax = keys::key_code_for(first);
    if (regs.bx == protocol::kKeyCharForScan) regs.ax = keys::key_char_for_scan(first);
  }

  // The order matters: b_ is built on link_, so link_ must be declared first.
  binding::LocalLink link_;
  binding::Binding b_;
  MacroAreas areas_;
};

bool is_letter(uint8_t c) {
  return host::is_ascii_letter(c);
}

// Bytes as a person reads them: control and non-ASCII bytes in hex.
std::string shown(Text text, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < text.size(); ++i) {
    const uint8_t c = text[i];
    // DEL, 0x7F, falls on the hex side too; an escape byte comes out as \x1b.
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// Edits (insert, delete, change, swap of neighbours) from a to b, letters
// compared without case; a is at most kLongestSuggested long, b a key name.
size_t distance(std::string_view a, std::string_view b) {
  std::array<std::array<size_t, keys::kKeyNameField + 1>, kLongestSuggested + 1> d{};
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  const auto same = [](char x, char y) {
    return host::ascii_lower(static_cast<uint8_t>(x)) == host::ascii_lower(static_cast<uint8_t>(y));
  };
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = same(a[i - 1], b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// Names that other programs give keys, with the name they have here.
struct Alias {
  std::string_view other;
  std::string_view name;
};
// These pairs are too far apart for the edit distance: from "Space" to "SP" takes three deletions,
// and at most two edits are allowed.
constexpr Alias kAliases[] = {{"Enter", "Return"}, {"Space", "SP"},     {"Backspace", "BS"},
                              {"Delete", "DEL"},   {"Insert", "INS"},   {"Escape", "Esc"},
                              {"PageUp", "PgUp"},  {"PageDown", "PgDn"}};

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return host::ascii_lower(static_cast<uint8_t>(x)) ==
                  host::ascii_lower(static_cast<uint8_t>(y));
         });
}

// The key name or keyword closest to word, when one is close enough.
std::optional<std::string_view> nearest_name(std::string_view word) {
  for (const Alias& alias : kAliases)
    if (same_name(word, alias.other)) return alias.name;
  if (word.size() > kLongestSuggested) return std::nullopt;
  // Short words get one edit, since two would turn a three-letter word into almost anything.
  const size_t allowed = word.size() <= 3 ? 1 : 2;
  std::optional<std::string_view> best;
  // Starting one above the limit lets a single comparison enforce both the limit and the search
  // for a closer name.
  size_t best_distance = allowed + 1;
  const auto consider = [&](const char* name) {
    const std::string_view candidate(name);
    // Slots without a name are empty strings and must not be suggested.
    if (candidate.empty()) return;
    const size_t d = distance(word, candidate);
    // The distance must also be below the word's length, so a one-character word is not matched by
    // replacing it whole. On a tie the earlier candidate stays: keywords first, then control keys,
    // then extended keys.
    if (d < best_distance && d < word.size()) {
      best = candidate;
      best_distance = d;
    }
  };
  for (const Keyword& k : keywords()) consider(k.name);
  for (const auto& name : keys::control_key_names) consider(name);
  for (const auto& name : keys::extended_key_names) consider(name);
  return best;
}

bool is_text_character(uint8_t c) {
  // Bytes from 0x80 up count as text, so a description that starts with a non-ASCII letter is
  // noticed too.
  return is_letter(c) || is_digit(c) || c >= 0x80;
}

bool ends_brace_word(uint8_t c) {
  // A line feed or blank ends the word as '}' does, so an unclosed brace does not draw later lines
  // into the message.
  return c == 0 || c == '\t' || c == kLineFeed || c == ' ' || c == ';' || c == '<' || c == '}';
}

std::string_view keyword_name(uint16_t code) {
  for (const Keyword& k : keywords())
    if (k.code == code) return k.name;
  return "statement";
}

// Collects findings while the compiler runs. The callbacks depend on their order: header sets the
// macro that body refers to, and statement sets the one that argument findings are charged to. The
// text is not copied and must outlive the checker.
class Checker final : public CompileObserver {
 public:
  explicit Checker(Text text) : text_(text) {}

  std::vector<Finding> take() {
    // Findings do not arrive in text order, as a body is reported as a whole. The stable sort
    // keeps those at one position in the order they were added.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.position < b.position; });
    // Moves the list out, so this is for one call at the end.
    return std::move(findings_);
  }

  void header(size_t position, uint16_t key, size_t key_end) override {
    header_ = position;
    // Forgets the last statement of the previous macro, so that nothing in this one is blamed on
    // it.
    statement_ = std::nullopt;
    check_key(position, key);
    check_description(position, key_end);
  }

  void body(size_t start, size_t stop, size_t end, bool cut) override {
    // find_body_end skips the first line without testing it, so a '*' there does not end the
    // macro.
    if (start < text_.size() && at(start) == '*' && start > 0 && at(start - 1) == kLineFeed)
      add(start,
          "end line right after the header is passed over: the macro goes on to the "
          "next end line");
    // Looks no further than the compiler got. A '!' counts just after a line feed, so one in the
    // middle of a line is ordinary text.
    for (size_t q = start; q < std::min(stop, end) && q < text_.size(); ++q)
      if (at(q) == '!' && q > 0 && at(q - 1) == kLineFeed)
        add(q, "header line inside the body of the macro on line " + line_of(header_) +
                   ": an end line ('*') is missing before it");
    if (cut)
      add(stop < end ? stop : header_, "the compiled body passes " + std::to_string(kLimitMark) +
                                           " bytes: the macro is cut here");
  }

  void too_many_macros(size_t position) override {
    add(position, "more than " + std::to_string(protocol::kSlotCount) +
                      " macros: this one and all after it are not loaded");
  }

  void literal_brace(size_t position) override {
    const std::string_view word = brace_word(position);
    // A brace with no word after it gets no warning.
    if (word.empty()) return;
    std::string message = "{" + shown(text_, position + 1, position + 1 + word.size()) +
                          "} is no key name or keyword: it is typed literally";
    suggest(message, word);
    add(position, message);
  }

  void count_too_large(size_t position, uint16_t number) override {
    add(position, "a count holds at most " + std::to_string(kLargestCount) + ": " +
                      std::to_string(number) + " counts as " + std::to_string(kLargestCount));
  }

  void accelerator_without_key(size_t position) override {
    add(position, "{" + shown(text_, position + 1, position + 1 + brace_word(position).size()) +
                      "} names no key: the accelerator gets no scan code");
  }

  void statement(size_t position, uint16_t keyword) override {
    // Replaces the previous statement and clears its reported mark, so each statement can have one
    // argument finding.
    statement_ = Statement{position, keyword, false};
  }

  void number(size_t position) override {
    // The compiler just says where it expects a number; whether one is there is decided from the
    // text.
    if (!is_number(position)) argument_finding(position, "expects a number here; it reads as 0");
  }

  void variable(size_t position, bool letters_only) override {
    const uint8_t c = at(position + 1);
    // With letters_only, %a passes and %5 does not; otherwise both do. A '%' as the last byte
    // fails, because at gives 0 after it.
    const bool named = at(position) == '%' && (is_letter(c) || (!letters_only && is_digit(c)));
    if (!named)
      argument_finding(position, letters_only ? "expects a variable %a to %z here; it reads as 0"
                                              : "expects a variable such as %a here; it reads "
                                                "as 0");
  }

  void unclosed(uint8_t wanted) override {
    if (!statement_) return;
    // Points at the start of the statement, since the place where the search gave up is merely the
    // end of the macro.
    argument_finding(statement_->position, std::string("has no '") + static_cast<char>(wanted) +
                                               "' before the end of the macro: it takes the "
                                               "rest of the body");
  }

 private:
  struct Statement {
    size_t position = 0;
    uint16_t keyword = 0;
    bool reported = false;
  };

  // Gives 0 past the end, so callers may look ahead freely. Loops that wait for a certain byte
  // still need their own bound.
  uint8_t at(size_t i) const { return i < text_.size() ? text_[i] : 0; }

  // size() - 1 needs at least one byte of text; with an empty text compile_macro_source returns
  // before it reads a token.
  void add(size_t position, std::string message) {
    // Arguments looked for past the end are reported at its last byte.
    findings_.push_back(Finding{std::min(position, text_.size() - 1), std::move(message)});
  }

  std::string line_of(size_t position) const {
    return std::to_string(line_column(text_, position).line);
  }

  std::string_view brace_word(size_t brace) const {
    size_t end = brace + 1;
    while (end < text_.size() && !ends_brace_word(text_[end])) ++end;
    // For "{Foo}" with the brace at 10, end stops at 14 and the length is 14 - 10 - 1 = 3.
    return {reinterpret_cast<const char*>(text_.data()) + brace + 1, end - brace - 1};
  }

  static void suggest(std::string& message, std::string_view word) {
    if (const auto name = nearest_name(word))
      message += "; did you mean {" + std::string(*name) + "}?";
  }

  // The key token comes first; a brace it typed literally became the key.
  void check_key(size_t position, uint16_t key) {
    const size_t brace = position + 1;
    // The key token is read before header is called, so literal_brace has already added its
    // finding at this position. Its message is rewritten here, as a brace in the key has a
    // different effect from one in the body.
    const auto literal = std::find_if(findings_.begin(), findings_.end(),
                                      [&](const Finding& f) { return f.position == brace; });
    if (literal != findings_.end()) {
      const std::string_view word = brace_word(brace);
      literal->message = "{" + shown(text_, brace + 1, brace + 1 + word.size()) +
                         "} names no key: the macro's key becomes '{'";
      suggest(literal->message, word);
    }
    // Headers without a key code are not compared, or they would all be duplicates of each other.
    if (key == keys::NO_CODE) return;
    // emplace leaves an existing entry alone, so a third macro on the same key is also reported
    // against the first.
    const auto [earlier, fresh] = keys_.emplace(key, position);
    if (!fresh)
      add(brace,
          "two macros on the same key: this one and the one on line " + line_of(earlier->second));
  }

  // Follows the same steps as read_description, so that the warnings describe what it does; a
  // change there must be repeated here.
  void check_description(size_t header, size_t key_end) {
    size_t open = key_end;
    while (open < text_.size() && at(open) != '<' && at(open) != kLineFeed) ++open;
    // Covers both a line feed and the end of the text, where at gives 0.
    if (at(open) != '<') {
      add(header, "header without '<': the description is blank");
      return;
    }
    // The character after '<' is passed over: "<Save>" is kept as "ave", while "< Save>" is kept
    // whole.
    const size_t start = open + 2;
    size_t close = start;
    while (close < text_.size() && at(close) != '>') ++close;
    // A blank or a mark after '<' is there to be skipped; a letter or digit
    // was meant as the description's first character.
    if (is_text_character(at(open + 1)))
      add(open + 1,
          "no blank after '<': the character after it is skipped, so the description "
          "is \"" +
              shown(text_, start, std::min(close, start + protocol::kDescriptionSize)) + "\"");
    if (close >= text_.size()) {
      add(open, "description without '>': it runs to the end of the file");
      return;
    }
    // The search stops at close, so line_end equals close when the description stays on one line.
    const size_t line_end =
        std::find(text_.begin() + static_cast<std::ptrdiff_t>(open),
                  text_.begin() + static_cast<std::ptrdiff_t>(close), kLineFeed) -
        text_.begin();
    if (line_end < close)
      add(open, "description without '>' on its line: it runs on to line " + line_of(close));
    // A description of 45 characters is reported at its 41st, the first one dropped.
    if (close > start && close - start > protocol::kDescriptionSize)
      add(start + protocol::kDescriptionSize,
          "description of " + std::to_string(close - start) + " characters: only the first " +
              std::to_string(protocol::kDescriptionSize) + " are kept");
  }

  // Accepts blanks, one sign, at least one digit, blanks and a closing ';': " -12 ;" passes,
  // "12a;" and ";" do not. The loops stop at the end of the text because at gives 0 there.
  bool is_number(size_t p) const {
    while (at(p) == ' ' || at(p) == '\t') ++p;
    if (at(p) == '-' || at(p) == '+') ++p;
    if (!is_digit(at(p))) return false;
    while (is_digit(at(p))) ++p;
    while (at(p) == ' ' || at(p) == '\t') ++p;
    return at(p) == ';';
  }

  // One finding about a statement's arguments: the first is the cause.
  void argument_finding(size_t position, const std::string& what) {
    // Once one argument is wrong, the later ones are probably read from the wrong place, so
    // further findings on this statement are dropped.
    if (statement_ && statement_->reported) return;
    const std::string name(statement_ ? keyword_name(statement_->keyword) : "statement");
    if (statement_) statement_->reported = true;
    add(position, name + " " + what);
  }

  Text text_;
  std::vector<Finding> findings_;
  // Holds the first header for each key code, across the whole file.
  std::map<uint16_t, size_t> keys_;  // key code, header position
  size_t header_ = 0;
  std::optional<Statement> statement_;
};

// The file as the loader reads it, and whether it was longer.
struct Source {
  std::vector<uint8_t> bytes;
  bool longer = false;
};

std::optional<Source> read_source(host::Host& host, const char* name, host::Status& failure) {
  const host::Result<host::File> file = host.open(name, host::Open::kRead);
  if (!file.ok()) {
    failure = file.status;
    return std::nullopt;
  }
  Source source;
  source.bytes.resize(kSourceSize + 1);
  size_t filled = 0;
  bool ok = true;
  while (filled < source.bytes.size()) {
    const host::Result<size_t> got =
        host.read(file.value, source.bytes.data() + filled, source.bytes.size() - filled);
    if (!got.ok()) {
      ok = false;
      failure = got.status;
    }
    if (!got.ok() || got.value == 0) break;
    filled += got.value;
  }
  if (const host::Status closed = host.close(file.value); !closed.ok() && ok) {
    ok = false;
    failure = closed;
  }
  if (!ok) return std::nullopt;
  source.longer = filled > kSourceSize;
  source.bytes.resize(std::min(filled, kSourceSize));
  return source;
}

// One "NAME:LINE:COLUMN: warning: ..." line per finding; the exit status.
int report(host::Host& host, const std::string& name, const Source& source) {
  std::vector<Finding> findings = check_source(source.bytes);
  if (source.longer)
    findings.push_back(Finding{
        kSourceSize - 1,
        "the file is longer than " + std::to_string(kSourceSize) + " bytes: the rest is not read"});
  for (const Finding& f : findings) {
    const LineColumn at = line_column(source.bytes, f.position);
    host::write_text(host, name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                               ": warning: " + f.message + "\n");
  }
  return findings.empty() ? kCheckClean : kCheckWarnings;
}

bool missing(host::Status status) {
  return status.error == host::Error::kNotFound || status.error == host::Error::kPathNotFound;
}

}  // namespace

std::vector<Finding> check_source(Text text) {
  // Cuts the text at the loader's limit, so nothing beyond it is warned about.
  text = text.first(std::min(text.size(), kSourceSize));
  Checker checker(text);
  auto resident = std::make_unique<TableResident>();
  resident->compile(text, checker);
  return checker.take();
}

// Columns count bytes, so a tab or one byte of a longer character is one column. In "ab\ncd",
// position 4 passes the line feed at 2, which resets the column to 1, then 'c', and gives column 2
// for 'd'.
LineColumn line_column(Text text, size_t position) {
  LineColumn at;
  for (size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == kLineFeed) {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
  return at;
}

int run_check(host::Host& host, host::Args args, const Note& note) {
  if (args.size() > 1) {
    host::write_text(host, kUsage);
    return kCheckUsage;
  }
  // The name as the loader makes it; failing that, the full name given.
  const std::string given = args.empty() ? std::string(kDefaultName) : args[0];
  const std::string loaded = given + std::string(kExtension);
  host::Status failure;
  if (const std::optional<Source> source = read_source(host, loaded.c_str(), failure))
    return report(host, loaded, *source);
  host::Status as_named;
  if (missing(failure)) {
    if (const std::optional<Source> source = read_source(host, given.c_str(), as_named)) {
      note("keystow: note: " + loaded + " is not there; checked " + given +
           " as named, which keystow " + given + " would not load\n");
      return report(host, given, *source);
    }
  }
  host::write_text(host,
                   "keystow: cannot read " + loaded + ": " + host::posix::reason(failure) + "\n");
  return kCheckUnreadable;
}

}  // namespace keystow
