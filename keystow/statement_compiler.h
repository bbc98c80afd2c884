// The statement compiler: a macro body, token by token, into the compiled
// form in the output area, then handed to the store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/binding.h"
#include "host/host.h"
#include "keys/body_encoder.h"
#include "keystow/token_reader.h"

namespace keystow {

// The single output area that every macro is compiled into, and the mark
// at which no further token is read.
constexpr size_t kOutputSize = 8192;
constexpr size_t kLimitMark = 8188;
// How far a statement's target is searched for the rest of a brace token.
constexpr size_t kTargetWindow = 20;

// The output area in the data segment. An append that would pass its end
// is dropped and marks the area as overflowed; the caller then takes the
// statement back out.
using OutputArea = keys::BodyEncoder;

// The reading position inside a statement and the end of its body, and
// who is told what the statement reads (null: nobody).
struct Cursor {
  size_t position = 0;
  size_t body_end = 0;
  CompileObserver* observer = nullptr;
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
  uint16_t blank_description = 0;  // protocol::kDescriptionSize bytes
};

struct BodyResult {
  size_t position = 0;
  bool stored = false;  // false: the store had no room
};

// Compiles the body between position and body_end into the slot and stores
// it; tokens are read up to text_end.
BodyResult compile_macro_body(binding::Binding& b, host::Host& host, TokenReader& reader,
                              const CompilerAreas& areas, uint16_t slot, size_t position,
                              size_t body_end, size_t text_end);

}  // namespace keystow
