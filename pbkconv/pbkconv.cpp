#include "pbkconv/pbkconv.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "binding/core_services.h"
#include "host/text.h"
#include "pbkconv/converter.h"
#include "pbkconv/entries.h"
#include "pbkconv/file_writer.h"
#include "protocol/status.h"

namespace pbkconv {
namespace {

constexpr std::string_view kNotLoaded =
    "Halyard is not loaded in memory.\nPlease load Halyard and try again.\n";
// The resident went away during the run.
constexpr std::string_view kLost = "Halyard is not loaded in memory.\n";
constexpr std::string_view kAskInput = "Enter name of file to convert\n";
constexpr std::string_view kInputError = "Error opening input file \n";
constexpr std::string_view kAskMode = "Convert one line per entry? (y/n)\n";
constexpr std::string_view kAskOutput = "Enter name (without extension) for converted file\n";
constexpr std::string_view kAskOverwrite = "Output file exists. Overwrite?(y/n)\n";
constexpr std::string_view kOutputError = "Error opening output file\n";
constexpr std::string_view kConverting = "\n\nConverting Phone book ";
constexpr std::string_view kConvertedCount = "\nNumber of entries converted: ";
constexpr std::string_view kSingleLineWord = "single line";
constexpr std::string_view kMultiLineWord = "multi-line";
constexpr std::string_view kExtension = ".pbk";
static_assert(kExtension.size() == kExtensionLength);

// A typed name: one more byte than a name may have, so that a longer line
// is told apart and refused; the rest of the line is dropped.
char typed_line[kNameCapacity + 1];

// The console ran out where an answer was awaited: nothing can go on.
Flow console_ended(Converter& c) {
  return close_files(c) ? Flow::kFailed : Flow::kLost;
}

// A typed name is a C string: a zero byte in the line ends it. Nothing at
// the end of the console.
std::optional<std::string_view> read_name(Converter& c) {
  size_t length = 0;
  if (!host::read_line(c.host, typed_line, length)) return std::nullopt;
  const void* zero = std::memchr(typed_line, 0, length);
  if (zero != nullptr) length = static_cast<size_t>(static_cast<const char*>(zero) - typed_line);
  return std::string_view(typed_line, length);
}

// Copies name and suffix into a name buffer; false when they are longer
// than the buffer.
bool store_name(Converter& c, std::string_view name, std::string_view suffix, uint16_t buffer,
                size_t capacity, uint16_t& length) {
  if (name.size() > capacity || suffix.size() > capacity - name.size()) return false;
  uint8_t* const at = c.seg().at(buffer);
  std::copy(suffix.begin(), suffix.end(), std::copy(name.begin(), name.end(), at));
  length = static_cast<uint16_t>(name.size() + suffix.size());
  return true;
}

// kOn when opened, kEnd when the name is to be asked for again.
Flow open_input(Converter& c, std::string_view name) {
  if (store_name(c, name, {}, c.input_name, kNameCapacity, c.input_name_length)) {
    const std::optional<uint16_t> status =
        answered(c, binding::FileOpen(c.b, c.input_hb, c.input_name, c.input_name_length, 0, 0));
    if (!status) return Flow::kLost;
    if (*status == protocol::kOk) {
      c.input_open = true;
      return Flow::kOn;
    }
  }
  c.print(kInputError);
  return Flow::kEnd;
}

Flow ask_input(Converter& c, host::Args args) {
  Flow flow = args.empty() ? Flow::kEnd : open_input(c, args[0]);
  while (flow == Flow::kEnd) {
    c.print(kAskInput);
    const std::optional<std::string_view> name = read_name(c);
    if (!name) return console_ended(c);
    if (!name->empty()) flow = open_input(c, *name);
  }
  return flow;
}

Flow ask_mode(Converter& c, host::Args args, Mode& mode) {
  int answer = args.size() >= 3 ? static_cast<unsigned char>(args[2][0]) : 0;
  while (answer != 'y' && answer != 'n') {
    c.print(kAskMode);
    answer = c.host.read_key();
    if (answer < 0) return console_ended(c);
  }
  mode = answer == 'y' ? Mode::kSingleLine : Mode::kMultiLine;
  return Flow::kOn;
}

// kOn on y, kEnd on n.
Flow overwrite_confirmed(Converter& c) {
  int answer = ' ';
  while (answer != 'y') {
    if (answer == 'n') return Flow::kEnd;
    c.print(kAskOverwrite);
    answer = c.host.read_key();
    if (answer < 0) return console_ended(c);
  }
  return Flow::kOn;
}

// Creates a new output file, or reopens an existing one that may be
// overwritten.
Flow open_output(Converter& c) {
  std::optional<uint16_t> status = answered(
      c, binding::FileCreateNew(c.b, c.output_hb, c.output_name, c.output_name_length, 0, 0));
  if (status == protocol::kFileExists) {
    const Flow confirmed = overwrite_confirmed(c);
    if (confirmed != Flow::kOn) return confirmed;
    status =
        answered(c, binding::FileOpen(c.b, c.output_hb, c.output_name, c.output_name_length, 0, 0));
  }
  if (!status) return Flow::kLost;
  if (*status == protocol::kOk) {
    c.output_open = true;
    return Flow::kOn;
  }
  c.print(kOutputError);
  return Flow::kEnd;
}

// kOn when created, kEnd when the name is to be asked for again.
Flow create_output(Converter& c, std::string_view base) {
  if (base.empty()) return Flow::kEnd;
  if (!store_name(c, base, kExtension, c.output_name, kNameCapacity + kExtensionLength,
                  c.output_name_length)) {
    c.print(kOutputError);
    return Flow::kEnd;
  }
  return open_output(c);
}

Flow ask_output(Converter& c, host::Args args) {
  Flow flow = args.size() >= 2 ? create_output(c, args[1]) : Flow::kEnd;
  while (flow == Flow::kEnd) {
    c.print(kAskOutput);
    const std::optional<std::string_view> base = read_name(c);
    if (!base) return console_ended(c);
    flow = create_output(c, *base);
  }
  return flow;
}

void print_converting(Converter& c, Mode mode) {
  c.print(kConverting);
  c.print(c.chars(c.input_name, c.input_name_length));
  c.print(" to ");
  c.print(c.chars(c.output_name, c.output_name_length));
  c.print(" with ");
  c.print(mode == Mode::kSingleLine ? kSingleLineWord : kMultiLineWord);
  c.print(" entries\n");
}

// The conversion proper: the empty header, the entries, the file cut behind
// them, the final header.
Flow convert(Converter& c, Mode mode) {
  Flow flow = write_header(c, Header::kEmpty);
  if (flow != Flow::kOn) return flow;
  while ((flow = read_entry(c, mode)) == Flow::kOn) {
    c.print(".");
    flow = write_entry(c);
    if (flow != Flow::kOn) break;
  }
  if (ended(flow)) return flow;
  flow = cut_after_blocks(c);
  if (flow != Flow::kOn) return flow;
  flow = write_header(c, Header::kFinal);
  if (flow != Flow::kOn) return flow;
  host::Text<48> count;
  count << kConvertedCount;
  count.decimal(static_cast<uint32_t>(entry_count(c))) << '\n';
  c.print(count.view());
  return Flow::kOn;
}

// Both files closed after a completed conversion; a close that runs out of
// room has lost the file, which is a failed write.
Flow close_converted(Converter& c) {
  const std::optional<uint16_t> status = close_files(c);
  if (!status) return Flow::kLost;
  if (*status != protocol::kDiskFull) return Flow::kOn;
  return print_failure(c, protocol::kDiskFull, kWriteError) == Flow::kOn ? Flow::kFailed
                                                                         : Flow::kLost;
}

Flow converter_main(Converter& c, host::Args args) {
  Mode mode = Mode::kSingleLine;
  Flow flow = allocate_work_area(c);
  if (flow == Flow::kOn) flow = ask_input(c, args);
  if (flow == Flow::kOn) flow = ask_mode(c, args, mode);
  if (flow == Flow::kOn) flow = ask_output(c, args);
  if (flow != Flow::kOn) return flow;
  print_converting(c, mode);
  flow = convert(c, mode);
  return flow == Flow::kOn ? close_converted(c) : flow;
}

}  // namespace

int run(binding::Binding& b, host::Host& host, host::Args args) {
  if (b.ResidentFind() != 1) {
    host::write_text(host, kNotLoaded);
    return kExitFailed;
  }
  Converter c(b, host);
  switch (converter_main(c, args)) {
    case Flow::kOn:
    case Flow::kEnd:
      return kExitConverted;
    case Flow::kLost:
      c.print(kLost);
      return kExitFailed;
    case Flow::kFailed:
      break;
  }
  return kExitFailed;
}

}  // namespace pbkconv
