#include "keystow/statement_compiler.h"

#include <algorithm>

#include "binding/block.h"
#include "binding/macro_services.h"
#include "host/ascii.h"
#include "keys/compiled_form.h"
#include "protocol/layout.h"
#include "protocol/status.h"

namespace keystow {

using keys::kGosub;
using keys::kIf;
using keys::kInput;
using keys::kLet;
using keys::kMenu;
using keys::kMenuEnd;
using keys::kText;
using keys::kTextEnd;
using keys::kType;
using keys::kVariableMark;

namespace {

constexpr char kTooLarge[] = "Macro too large, truncating\n";
constexpr char kNoRoom[] = "No more room for macro definitions\n";

// Past the end of the text the bytes read as NUL, as the source buffer does.
void append_text(OutputArea& out, const SourceText& text, size_t from, size_t count) {
  for (size_t i = 0; i < count; ++i) out.append_byte(text.at(from + i));
}

bool is_letter(uint8_t c) {
  return host::is_ascii_letter(c);
}

// move_to within the statement's body; a stop that is not there is told.
size_t move_within(const SourceText& text, const Cursor& at, uint8_t stop) {
  const size_t p = move_to(text, at.position, at.body_end, stop);
  if (p >= at.body_end && at.observer) at.observer->unclosed(stop);
  return p;
}

void tell_number(const Cursor& at) {
  if (at.observer) at.observer->number(at.position);
}

void tell_variable(const Cursor& at, size_t percent, bool letters_only = false) {
  if (at.observer) at.observer->variable(percent, letters_only);
}

// A text from the position to the next stop character (or the body end):
// up to cap bytes of it, then a NUL; the position moves to the stop.
void append_string(const SourceText& text, Cursor& at, OutputArea& out, uint8_t stop) {
  const size_t end = move_within(text, at, stop);
  append_text(out, text, at.position, std::min(end - at.position, keys::kStringCap));
  out.append_byte(0);
  at.position = end;
}

void append_token_code(TokenReader& reader, Cursor& at, OutputArea& out, size_t window) {
  const Token target = reader.read_token(at.position, at.position + window);
  at.position = target.position;
  out.append_word(target.code);
}

bool menu_closed(const SourceText& text, size_t p) {
  return p >= 2 && text.at(p - 2) == ';' && text.at(p - 1) == '}';
}

void compile_statement(TokenReader& reader, uint16_t code, Cursor& at, OutputArea& out) {
  const SourceText& text = reader.text();
  switch (code) {
    case kMenu:
      compile_menu(reader, at, out);
      out.append_word(kMenuEnd);
      break;
    case kText:
      compile_text(text, at, out);
      out.append_word(kTextEnd);
      break;
    case kIf:
      compile_if(reader, at, out);
      break;
    case kLet:
      compile_let(text, at, out);
      break;
    case kInput:
      compile_input(text, at, out);
      break;
    case kGosub:
      compile_gosub(reader, at, out);
      break;
    case kType:
      compile_type(text, at, out);
      break;
    default:
      break;  // complete with its one word
  }
}

// Whether the body from p on still holds anything that types: anything
// but control bytes and comment lines.
bool holds_more_keys(const SourceText& text, size_t p, size_t body_end) {
  while (p < body_end) {
    const uint8_t c = text.at(p);
    const bool line_start =
        p == 0 || text.at(p - 1) == kLineFeed || text.at(p - 1) == kCarriageReturn;
    if (c == ';' && line_start) {
      p = std::max(past_line_end(text, p, body_end), p + 1);
    } else if (c < 0x20) {
      ++p;
    } else {
      return true;
    }
  }
  return false;
}

void empty_slot(binding::Binding& b, uint16_t blank_description, uint16_t slot) {
  binding::BlockFill(b.segment(), ' ', blank_description, protocol::kDescriptionSize);
  binding::MacroSetDescription(b, slot, blank_description, protocol::kNoKey);
  binding::MacroSetBody(b, slot, 0, 0);
}

}  // namespace

uint16_t variable_number(uint8_t c) {
  if (is_letter(c)) return static_cast<uint16_t>(host::ascii_lower(c) - 'a');
  if (is_digit(c)) return c;
  return 0;
}

uint16_t gosub_variable_number(uint8_t c) {
  return is_letter(c) ? variable_number(c) : 0;
}

// {MENU;item;item;...;}: at most ten items; the caller closes the list.
void compile_menu(TokenReader& reader, Cursor& at, OutputArea& out) {
  const SourceText& text = reader.text();
  int items = 0;
  while (items < keys::kMenuItems) {
    if (at.position >= at.body_end || menu_closed(text, at.position)) return;
    const Token item = reader.read_token(at.position, at.body_end);
    at.position = item.position;
    if (text.at(at.position) == ';') ++at.position;
    if (item.code == NO_CODE) continue;
    out.append_word(item.code);
    ++items;
  }
}

// {TEXT;first;second;text}: the numbers capped upward at 76 and 19.
void compile_text(const SourceText& text, Cursor& at, OutputArea& out) {
  tell_number(at);
  const int16_t first = read_number(text, at.position).value;
  out.append_word(static_cast<uint16_t>(std::min<int16_t>(first, keys::kTextColumnCap)));
  at.position = move_within(text, at, ';') + 1;
  tell_number(at);
  const int16_t second = read_number(text, at.position).value;
  out.append_word(static_cast<uint16_t>(std::min<int16_t>(second, keys::kTextRowCap)));
  at.position = move_within(text, at, ';') + 1;
  const size_t end = move_within(text, at, '}');
  const size_t length = end - at.position;
  out.append_word(static_cast<uint16_t>(length + 2));
  append_text(out, text, at.position, length);
  out.append_byte(kCarriageReturn);
  out.append_byte(kLineFeed);
  at.position = end + 1;
}

// {IF;first;second;text;target} stores the second number first;
// {IF;%v;text;target} stores a mark and the variable.
void compile_if(TokenReader& reader, Cursor& at, OutputArea& out) {
  const SourceText& text = reader.text();
  if (text.at(at.position) == '%') {
    tell_variable(at, at.position);
    ++at.position;
    out.append_word(kVariableMark);
    out.append_word(variable_number(text.at(at.position)));
  } else {
    tell_number(at);
    const int16_t first = read_number(text, at.position).value;
    at.position = move_within(text, at, ';') + 1;
    tell_number(at);
    const int16_t second = read_number(text, at.position).value;
    out.append_word(static_cast<uint16_t>(second));
    out.append_word(static_cast<uint16_t>(first));
  }
  at.position = move_within(text, at, ';') + 1;
  append_string(text, at, out, ';');
  ++at.position;
  append_token_code(reader, at, out, kTargetWindow);
}

// {LET;%v;text}
void compile_let(const SourceText& text, Cursor& at, OutputArea& out) {
  tell_variable(at, at.position);
  ++at.position;
  out.append_word(variable_number(text.at(at.position)));
  at.position = move_within(text, at, ';') + 1;
  append_string(text, at, out, '}');
  ++at.position;
}

// {INPUT;prompt;%v}: the prompt, a blank when its length is even, a NUL, so
// the variable word that follows keeps the prompt's even length.
void compile_input(const SourceText& text, Cursor& at, OutputArea& out) {
  const size_t end = move_within(text, at, ';');
  const size_t length = end - at.position;
  append_text(out, text, at.position, length);
  if (length % 2 == 0) out.append_byte(' ');
  out.append_byte(0);
  at.position = end;
  if (at.position >= at.body_end) {
    out.append_word(0);
    return;
  }
  tell_variable(at, at.position + 1);
  at.position += 2;
  out.append_word(variable_number(text.at(at.position)));
  at.position += 2;
}

// {GOSUB;target;%a;%b...}: the parameters first, then a mark and the target.
void compile_gosub(TokenReader& reader, Cursor& at, OutputArea& out) {
  const SourceText& text = reader.text();
  const Token target = reader.read_token(at.position, at.position + kTargetWindow);
  at.position = target.position;
  const bool closed = text.at(at.position - 1) == '}' && text.at(at.position - 2) == '}';
  if (!closed) {
    size_t end = move_within(text, at, '}');
    if (end < at.body_end) ++end;
    while (at.position < end) {
      if (text.at(at.position) == '%') tell_variable(at, at.position, true);
      if (text.at(at.position++) != '%') continue;
      out.append_word(gosub_variable_number(text.at(at.position)));
    }
  }
  out.append_word(kVariableMark);
  out.append_word(target.code);
}

// {TYPE;%v}
void compile_type(const SourceText& text, Cursor& at, OutputArea& out) {
  tell_variable(at, at.position);
  ++at.position;
  out.append_word(variable_number(text.at(at.position)));
  at.position += 2;
}

namespace {

bool has_arguments(uint16_t code) {
  return code == kMenu || code == kText || code == kIf || code == kLet || code == kInput ||
         code == kGosub || code == kType;
}

// The body loop: no token is read once the mark is reached. False when a
// statement had to be left out because it would pass the output area; left
// out is then where that statement began.
bool compile_tokens(TokenReader& reader, Cursor& at, OutputArea& out, size_t text_end,
                    size_t& left_out) {
  while (at.position < at.body_end && out.length() < kLimitMark) {
    const size_t start = out.length();
    const size_t token_start = at.position;
    const Token token = reader.read_token(at.position, text_end);
    at.position = token.position;
    if (token.code != NO_CODE) out.append_word(token.code);
    if (at.observer && has_arguments(token.code)) at.observer->statement(token_start, token.code);
    compile_statement(reader, token.code, at, out);
    // Left out whole, so the stored body never holds half a statement; the
    // macro ends before it.
    if (out.overflowed()) {
      out.cut_to(start);
      left_out = token_start;
      return false;
    }
  }
  left_out = at.position;
  return true;
}

}  // namespace

BodyResult compile_macro_body(binding::Binding& b, host::Host& host, TokenReader& reader,
                              const CompilerAreas& areas, uint16_t slot, size_t position,
                              size_t body_end, size_t text_end) {
  OutputArea out(std::span<uint8_t>(b.segment().at(areas.output), kOutputSize));
  Cursor at{position, body_end, reader.observer()};
  size_t left_out = 0;
  const bool whole = compile_tokens(reader, at, out, text_end, left_out);
  // Keys left unread at the mark are lost: that is reported too.
  const bool dropped = holds_more_keys(reader.text(), at.position, body_end);
  const bool cut = !whole || dropped || out.length() > kLimitMark;
  if (cut) host::write_text(host, kTooLarge);
  if (at.observer) at.observer->body(position, left_out, body_end, cut);
  const uint16_t stored =
      binding::MacroSetBody(b, slot, areas.output, static_cast<uint16_t>(out.length()));
  // A resident that is gone has no store to report on; the program says so.
  if (b.resident_lost()) return BodyResult{at.position, false};
  if (stored != protocol::kNoRoom) return BodyResult{at.position, true};
  host::write_text(host, kNoRoom);
  empty_slot(b, areas.blank_description, slot);
  return BodyResult{at.position, false};
}

}  // namespace keystow
