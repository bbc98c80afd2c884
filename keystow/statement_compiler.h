// The statement compiler: a macro body, token by token, into the compiled
// form in the output area, then handed to the store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/binding.h"
#include "host/posix/os.h"
#include "keystow/token_reader.h"

namespace keystow {

// The single output area in the data segment. Nothing is ever written past
// its end: an append that does not fit is dropped and marks the area as
// overflowed, and the caller takes the statement back out.
class OutputArea {
 public:
  OutputArea(binding::Segment& segment, uint16_t base) : segment_(segment), base_(base) {}

  uint16_t base() const { return base_; }
  size_t length() const { return length_; }
  bool overflowed() const { return overflowed_; }

  void reset() { cut_to(0); }
  void cut_to(size_t length) {
    length_ = length;
    overflowed_ = false;
  }
  void append_byte(uint8_t value);
  void append_word(uint16_t value);
  void append_text(const SourceText& text, size_t from, size_t count);

 private:
  binding::Segment& segment_;
  uint16_t base_;
  size_t length_ = 0;
  bool overflowed_ = false;
};

// The reading position inside a statement and the end of its body.
struct Cursor {
  size_t position = 0;
  size_t body_end = 0;
};

// From the character after a '%'. In GOSUB parameters digits give 0.
uint16_t variable_number(uint8_t c);
uint16_t gosub_variable_number(uint8_t c);

void compile_menu(TokenReader& reader, Cursor& at, OutputArea& out);
void compile_text(const SourceText& text, Cursor& at, OutputArea& out);
void compile_if(TokenReader& reader, Cursor& at, OutputArea& out);
void compile_let(const SourceText& text, Cursor& at, OutputArea& out);
void compile_input(const SourceText& text, Cursor& at, OutputArea& out);
void compile_gosub(TokenReader& reader, Cursor& at, OutputArea& out);
void compile_type(const SourceText& text, Cursor& at, OutputArea& out);

// Where the static buffers that the compiler hands to the store live.
struct CompilerAreas {
  uint16_t output = 0;             // kOutputSize bytes
  uint16_t blank_description = 0;  // kDescriptionSize bytes
};

struct BodyResult {
  size_t position = 0;
  bool stored = false;  // false: the store had no room
};

// Compiles the body between position and body_end into the slot and stores
// it; tokens are read up to text_end.
BodyResult compile_macro_body(binding::Binding& b, host::posix::Os& host, TokenReader& reader,
                              const CompilerAreas& areas, uint16_t slot, size_t position,
                              size_t body_end, size_t text_end);

}  // namespace keystow
