// The macro file layout: header lines ('!' key <description>), bodies, and
// end lines ('*'); the loop that fills the slots from 0 upward.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/binding.h"
#include "host/host.h"
#include "keystow/compile_observer.h"
#include "keystow/source_text.h"
#include "keystow/statement_compiler.h"

namespace keystow {

struct MacroAreas {
  uint16_t description = 0;  // protocol::kDescriptionSize bytes, reused for every header
  CompilerAreas compiler;
};

// Compiles every macro of the text into the store; the number of slots
// filled, 0 to 30. An observer is told what the compiling met.
int compile_macro_source(binding::Binding& b, host::Host& host, const MacroAreas& areas,
                         SourceText text, CompileObserver* observer = nullptr);

// Copies the description between '<' and '>' into the blanked field (the
// character after '<' and the one after '>' are skipped, at most 40 kept);
// the position after it, or after the line end when the line has none.
size_t read_description(binding::Segment& segment, uint16_t field, const SourceText& text,
                        size_t position);

// The start of the first line after the current one that begins with '*',
// or end.
size_t find_body_end(const SourceText& text, size_t position, size_t end);

}  // namespace keystow
