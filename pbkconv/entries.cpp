/*
 * Cuts the input into entries in three layers: read_entry takes lines from read_line, which takes
 * single bytes from read_byte, and append_line joins the lines in the record with a zero behind
 * each. read_line clears the line buffer and read_entry the record before filling them. After each
 * added line the text is laid out as display lines; if there are too many, it is shortened until
 * it fits, and the entry gets one warning.
 */
#include "pbkconv/entries.h"

#include <algorithm>
#include <cstring>

#include "binding/block.h"
#include "binding/core_services.h"

namespace pbkconv {
namespace {

constexpr int kCR = 13;
constexpr int kLF = 10;
constexpr int kBlank = 32;
constexpr int kWarningWidth = 80;
constexpr char kWarningText[] = "Warning: Truncated entry beginning with";
constexpr int kWarningPad = 39;
constexpr int kWarningIndent = 30;
constexpr int kWarningShown = 29;

uint16_t near(uint16_t base, int offset) {
  return static_cast<uint16_t>(base + offset);
}

int text_length(Converter& c) {
  return c.seg().word(near(c.work.record, kTextLengthOffset));
}
void set_text_length(Converter& c, int length) {
  c.seg().set_word(near(c.work.record, kTextLengthOffset), static_cast<uint16_t>(length));
}

bool is_separator(Converter& c) {
  return std::memcmp(c.seg().at(c.work.line), "----", 4) == 0;
}

}  // namespace

// A zero ends the line and is counted with it, so "abc" and its zero give a step of 4. At pos
// equal to length nothing is left, yet the step is 1, which keeps line_fits moving.
int display_step(binding::Segment& s, uint16_t text, int pos, int length) {
  const int w = std::min(length - pos, kLineWidth);
  const int zero = binding::BlockFind(s, 0, near(text, pos), static_cast<uint16_t>(w));
  if (zero >= 0) return zero + 1;
  if (w < kLineWidth) return w + 1;
  for (int k = kLineWidth - 1; k >= 0; --k)
    if (s.byte(near(text, pos + k)) == kBlank) return k + 1;
  return kLineWidth - 1;  // a word longer than the line breaks after 61
}

Flow read_byte(Converter& c) {
  if (c.pushed_back >= 0) {
    c.byte = static_cast<uint8_t>(c.pushed_back);
    c.pushed_back = -1;
    return Flow::kOn;
  }
  const std::optional<uint16_t> status = answered(
      c, binding::FileRead(c.b, c.input_hb, binding::far(c.b, c.byte_buffer), 1, c.byte_count));
  if (!status) return Flow::kLost;
  // The status is looked at only when no byte arrived; with a byte in the buffer it is ignored.
  if (c.seg().word(c.byte_count) == 0) {
    const Flow failed = report_failure(c, *status, kReadError);
    return ended(failed) ? failed : Flow::kEnd;  // the end of the input when 0
  }
  c.byte = c.seg().byte(c.byte_buffer);
  return Flow::kOn;
}

Flow read_line(Converter& c) {
  binding::BlockFill(c.seg(), 0, c.work.line, kLineBufferSize);
  c.line_length = 0;
  Flow flow = read_byte(c);
  if (flow != Flow::kOn) return flow;
  int count = 0;
  while (flow == Flow::kOn && c.byte != kLF) {
    if (c.byte == kCR) {
      // A CR ends the line; an LF right behind it belongs to that line end.
      flow = read_byte(c);
      if (flow == Flow::kOn && c.byte != kLF) c.pushed_back = c.byte;
      break;
    }
    if (count < kLineBufferSize) c.seg().set_byte(near(c.work.line, count++), c.byte);
    flow = read_byte(c);
  }
  // kEnd passes this test, so a last line without a line end is still delivered; the next call
  // then finds no byte and returns kEnd.
  if (ended(flow)) return flow;
  c.seg().set_byte(near(c.work.line, kLineBufferSize - 1), 0);
  c.line_length = static_cast<uint16_t>(count);
  return Flow::kOn;
}

void append_line(Converter& c, int n) {
  if (c.truncated) return;
  int length = text_length(c);
  // With 400 bytes held and a line of 30, n becomes 19 and the length ends at 420, the zero
  // included.
  if (length + n + 1 >= kTextCapacity) n = kTextCapacity - length - 1;
  const uint16_t text = c.work.text();
  int k = 0;
  for (; k < n; ++k) {
    const uint8_t byte = c.seg().byte(near(c.work.line, k));
    if (byte == 0) break;
    c.seg().set_byte(near(text, length + k), byte);
  }
  c.seg().set_byte(near(text, length + k), 0);
  length += n + 1;
  // Seven one-letter lines make length 14: after seven steps of 2, position 14 is still within the
  // length and would need an eighth line, so the length drops to 13, which fits.
  while (!line_fits(c.seg(), text, length)) {
    c.truncated = true;
    --length;
  }
  set_text_length(c, length);
}

bool line_fits(binding::Segment& s, uint16_t text, int length) {
  int pos = 0;
  for (int lines = 0; pos <= length; ++lines) {
    if (lines > kHighestLineIndex) return false;
    pos += display_step(s, text, pos, length);
  }
  return true;
}

void print_truncation_warning(Converter& c) {
  binding::Segment& s = c.seg();
  const uint16_t image = c.warning_line;
  binding::BlockFill(s, kBlank, image, kWarningWidth);
  std::memcpy(s.at(image), kWarningText, sizeof kWarningText - 1);
  c.print("\n");
  c.print(c.chars(image, sizeof kWarningText - 1 + kWarningPad));
  c.print("\n");

  binding::BlockFill(s, kBlank, image, kWarningWidth);
  const std::string_view first = c.text_until_zero(c.work.text(), kWarningShown);
  std::memcpy(s.at(near(image, kWarningIndent)), first.data(), first.size());
  c.print(c.chars(image, kWarningIndent + first.size()));
  c.print("\n");
}

Flow read_entry(Converter& c, Mode mode) {
  // write_entry takes a zero continuation number as the end of the entry, and append_line adds to
  // the stored length, so both must start at 0.
  binding::BlockFill(c.seg(), 0, c.work.record, kRecordSize);
  c.truncated = false;
  do {
    const Flow flow = read_line(c);
    if (flow != Flow::kOn) return flow;
  } while (c.line_length == 0);
  append_line(c, c.line_length);
  if (mode == Mode::kMultiLine) {
    // Once the entry is truncated, its other lines are still read up to the separator, but
    // append_line drops them.
    Flow flow;
    while ((flow = read_line(c)) == Flow::kOn && !is_separator(c)) append_line(c, c.line_length);
    if (ended(flow)) return flow;
  }
  if (c.truncated) print_truncation_warning(c);
  return Flow::kOn;
}

}  // namespace pbkconv
