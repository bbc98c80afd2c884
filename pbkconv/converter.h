// PBKCONV's program state, its work area, its open files and its single way
// to end after a failure. Everything handed to the resident lives in the
// binding's data segment and is named here by near pointer.
#pragma once

#include <cstdint>
#include <string>

#include "binding/binding.h"
#include "host/posix/os.h"
#include "pbkconv/layout.h"

namespace pbkconv {

inline constexpr const char* kReadError = "Error reading input file";
inline constexpr const char* kWriteError = "Error writing to output file";
inline constexpr const char* kMemoryError = "Error: Insufficient memory!";

// Near pointers of the parts of the work area.
struct WorkArea {
  uint16_t header = 0;
  uint16_t record = 0;
  uint16_t key_texts = 0;
  uint16_t line = 0;
  uint16_t text() const { return static_cast<uint16_t>(record + kEntryHeaderSize); }
};

enum class Mode { kSingleLine, kMultiLine };

struct Converter {
  Converter(binding::Binding& binding, host::posix::Os& host);

  binding::Binding& b;
  host::posix::Os& host;

  // Static areas, laid out at start-up; statics_ok is false when the data
  // segment had no room for them.
  bool statics_ok = false;
  uint16_t input_hb = 0;
  uint16_t output_hb = 0;
  uint16_t input_name = 0;
  uint16_t input_name_length = 0;
  uint16_t output_name = 0;
  uint16_t output_name_length = 0;
  uint16_t byte_buffer = 0;
  uint16_t byte_count = 0;
  uint16_t error_text = 0;
  uint16_t error_length = 0;
  uint16_t warning_line = 0;
  WorkArea work;

  bool input_open = false;
  bool output_open = false;

  // Input state: a byte read ahead after a lone CR (-1 for none), the
  // current line's length, the current entry's truncation.
  int pushed_back = -1;
  uint16_t line_length = 0;
  bool truncated = false;

  // Set once the program has ended; no service is called after that.
  bool ended = false;
  int exit_status = 0;

  binding::Segment& seg() { return b.segment(); }
  void print(const std::string& text) { host::posix::write_text(host, text); }
};

// A zero-filled area of size bytes below the stack; false, reserving
// nothing, when the data segment has no room left.
bool reserve_area(binding::Binding& b, uint32_t size, uint16_t& offset);

// Obtains the zero-filled work area; on failure ends the program with the
// memory message and answers false.
bool allocate_work_area(Converter& c);

// Reports a failed read or write and ends the program. Answers true, doing
// nothing, when the status is 0.
[[nodiscard]] bool report_failure(Converter& c, uint16_t status, const char* message);

// The resident's text for status, two blanks and message, as one line.
void print_failure(Converter& c, uint16_t status, const char* message);

// Prints message (when not empty), closes the files and ends with status 1.
void fatal_exit(Converter& c, const std::string& message);

// Closes whichever file is open; a 203 on the output deletes it. Answers
// the output's close status (0 when it was not open).
uint16_t close_files(Converter& c);

}  // namespace pbkconv
