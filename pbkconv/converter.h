// PBKCONV's program state, its work area, its open files and its single way
// to end after a failure. Everything handed to the resident lives in the
// binding's data segment and is named here by near pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "binding/binding.h"
#include "host/host.h"
#include "pbkconv/layout.h"
#include "protocol/layout.h"

namespace pbkconv {

inline constexpr std::string_view kReadError = "Error reading input file";
inline constexpr std::string_view kWriteError = "Error writing to output file";
inline constexpr std::string_view kMemoryError = "Error: Insufficient memory!";

// How a step of the run came out. kOn and kEnd let the run go on; the
// others end it with exit status 1.
enum class Flow : uint8_t {
  kOn,      // done
  kEnd,     // nothing more of it: the input's end, the index full
  kFailed,  // the failure has been reported and the files are closed
  kLost,    // the resident is gone: no service may be called any more
};

constexpr bool ended(Flow flow) {
  return flow == Flow::kFailed || flow == Flow::kLost;
}

// Near pointers of the parts of the work area.
struct WorkArea {
  uint16_t header = 0;
  uint16_t record = 0;
  uint16_t key_texts = 0;
  uint16_t line = 0;
  uint16_t text() const { return static_cast<uint16_t>(record + kEntryHeaderSize); }
};

// Beside the index, its slots in stretches that follow each other, each
// with the greatest key text in it, so that the search for an entry's place
// passes a stretch whose greatest key text is less than the entry's at once.
struct IndexStretches {
  static constexpr int kMost = 64;  // a stretch this long is cut in two
  static constexpr int kCapacity = kIndexCapacity / (kMost / 2) + 2;
  uint8_t length[kCapacity] = {};
  uint8_t greatest[kCapacity][kKeyTextLength] = {};
  int count = 0;   // stretches in use
  int slots = -1;  // slots they cover; -1 until they are laid out
};

enum class Mode : uint8_t { kSingleLine, kMultiLine };

inline constexpr int kWarningLineSize = 80;

// The program's buffers in its data segment, one set laid out at start-up,
// each at an even offset: the two handle blocks, the two names, the byte
// read and its count, the error text and its length, a warning line.
struct Statics {
  uint8_t input_hb[protocol::kHandleBlockSize];
  uint8_t output_hb[protocol::kHandleBlockSize];
  uint8_t input_name[kNameCapacity];
  uint8_t output_name[kNameCapacity + kExtensionLength];
  uint8_t byte_buffer[1];
  alignas(2) uint8_t byte_count[2];
  uint8_t error_text[kErrorTextSize];
  uint8_t error_length[2];
  uint8_t warning_line[kWarningLineSize];
};

// All that the program takes of its data segment: its buffers, then the
// work area it obtains once it has found the resident.
struct Memory {
  Statics statics;
  alignas(2) uint8_t work_area[kWorkAreaSize];
};
static_assert(sizeof(Memory) <= binding::kStaticRoom, "PBKCONV's memory fits below the stack");
static_assert(offsetof(Memory, work_area) == sizeof(Statics), "the work area follows the buffers");

struct Converter {
  Converter(binding::Binding& binding, host::Host& host);

  binding::Binding& b;
  host::Host& host;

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
  IndexStretches stretches;

  bool input_open = false;
  bool output_open = false;

  // Input state: the byte just read, a byte read ahead after a lone CR
  // (-1 for none), the current line's length, the current entry's
  // truncation.
  uint8_t byte = 0;
  int pushed_back = -1;
  uint16_t line_length = 0;
  bool truncated = false;

  binding::Segment& seg() { return b.segment(); }
  void print(std::string_view text) { host::write_text(host, text); }
  // length bytes of the segment from near pointer at on.
  std::string_view chars(uint16_t at, size_t length) {
    return {reinterpret_cast<const char*>(seg().at(at)), length};
  }
  // The segment's bytes from near pointer at up to the first zero byte, at
  // most limit of them.
  std::string_view text_until_zero(uint16_t at, size_t limit) {
    const char* text = reinterpret_cast<const char*>(seg().at(at));
    size_t length = 0;
    while (length < limit && text[length] != '\0') ++length;
    return {text, length};
  }
};

// The status word a service answered, or nothing when the resident had gone
// and the call did not reach it.
inline std::optional<uint16_t> answered(Converter& c, uint16_t status) {
  if (c.b.resident_lost()) return std::nullopt;
  return status;
}

// A zero-filled area of size bytes below the stack; nothing, reserving
// nothing, when the data segment has no room left.
std::optional<uint16_t> reserve_area(binding::Binding& b, uint32_t size);

// Obtains the zero-filled work area; on failure ends the program with the
// memory message.
Flow allocate_work_area(Converter& c);

// Reports a failed read or write and ends the program; kOn, doing nothing,
// when the status is 0.
[[nodiscard]] Flow report_failure(Converter& c, uint16_t status, std::string_view message);

// The resident's text for status, two blanks and message, as one line.
[[nodiscard]] Flow print_failure(Converter& c, uint16_t status, std::string_view message);

// Prints message (when not empty), closes the files and ends the program.
Flow fatal_exit(Converter& c, std::string_view message);

// Closes whichever file is open; a 203 on the output deletes it. Answers
// the output's close status (0 when it was not open), nothing when the
// resident has gone.
[[nodiscard]] std::optional<uint16_t> close_files(Converter& c);

}  // namespace pbkconv
