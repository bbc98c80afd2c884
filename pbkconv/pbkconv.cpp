#include "pbkconv/pbkconv.h"

#include <cstring>

#include "binding/core_services.h"
#include "pbkconv/converter.h"
#include "pbkconv/entries.h"
#include "pbkconv/file_writer.h"

namespace pbkconv {
namespace {

constexpr const char* kExtension = ".pbk";

// The console ran out where an answer was awaited: nothing can go on.
bool console_ended(Converter& c) {
  close_files(c);
  c.ended = true;
  c.exit_status = 1;
  return false;
}

// A typed name is a C string: a zero byte in the line ends it.
bool read_name(Converter& c, std::string& name) {
  if (!host::posix::read_line(c.host, name)) return false;
  if (const size_t zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
  return true;
}

// Copies name into a name buffer; false when it is longer than the buffer.
bool store_name(Converter& c, const std::string& name, uint16_t buffer, size_t capacity,
                uint16_t& length) {
  if (name.size() > capacity) return false;
  std::memcpy(c.seg().at(buffer), name.data(), name.size());
  length = static_cast<uint16_t>(name.size());
  return true;
}

bool open_input(Converter& c, const std::string& name) {
  if (store_name(c, name, c.input_name, kNameCapacity, c.input_name_length) &&
      binding::FileOpen(c.b, c.input_hb, c.input_name, c.input_name_length, 0, 0) == 0) {
    c.input_open = true;
    return true;
  }
  c.print("Error opening input file \n");
  return false;
}

bool ask_input(Converter& c, const std::vector<std::string>& args, std::string& name) {
  bool opened = false;
  if (!args.empty()) {
    name = args[0];
    opened = open_input(c, name);
  }
  while (!opened) {
    c.print("Enter name of file to convert\n");
    if (!read_name(c, name)) return console_ended(c);
    opened = !name.empty() && open_input(c, name);
  }
  return true;
}

bool ask_mode(Converter& c, const std::vector<std::string>& args, Mode& mode) {
  int answer = args.size() >= 3 && !args[2].empty() ? static_cast<unsigned char>(args[2][0]) : 0;
  while (answer != 'y' && answer != 'n') {
    c.print("Convert one line per entry? (y/n)\n");
    answer = host::posix::read_key(c.host);
    if (answer < 0) return console_ended(c);
  }
  mode = answer == 'y' ? Mode::kSingleLine : Mode::kMultiLine;
  return true;
}

// False on n; false with the program ended when the console ran out.
bool overwrite_confirmed(Converter& c) {
  int answer = ' ';
  while (answer != 'y') {
    if (answer == 'n') return false;
    c.print("Output file exists. Overwrite?(y/n)\n");
    answer = host::posix::read_key(c.host);
    if (answer < 0) return console_ended(c);
  }
  return true;
}

bool create_output(Converter& c, const std::string& base) {
  if (base.empty()) return false;
  if (!store_name(c, base + kExtension, c.output_name, kNameCapacity + kExtensionLength,
                  c.output_name_length)) {
    c.print("Error opening output file\n");
    return false;
  }
  uint16_t status =
      binding::FileCreateNew(c.b, c.output_hb, c.output_name, c.output_name_length, 0, 0);
  if (status == kStatusFileExists) {
    if (!overwrite_confirmed(c)) return false;
    status = binding::FileOpen(c.b, c.output_hb, c.output_name, c.output_name_length, 0, 0);
  }
  if (status == 0) {
    c.output_open = true;
    return true;
  }
  c.print("Error opening output file\n");
  return false;
}

bool ask_output(Converter& c, const std::vector<std::string>& args, std::string& base) {
  bool created = false;
  if (args.size() >= 2) {
    base = args[1];
    created = create_output(c, base);
  }
  while (!created) {
    if (c.ended) return false;
    c.print("Enter name (without extension) for converted file\n");
    if (!read_name(c, base)) return console_ended(c);
    created = create_output(c, base);
  }
  return true;
}

// The conversion proper; false when the program has ended on a failure.
bool convert(Converter& c, Mode mode) {
  if (!write_header(c)) return false;
  while (read_entry(c, mode)) {
    c.print(".");
    if (!write_entry(c)) break;
  }
  if (c.ended || !write_header(c)) return false;
  c.print("\nNumber of entries converted: " + std::to_string(entry_count(c)) + "\n");
  return true;
}

int converter_main(Converter& c, const std::vector<std::string>& args) {
  if (c.b.ResidentFind() != 1) {
    c.print("Halyard is not loaded in memory.\nPlease load Halyard and try again.\n");
    return 1;
  }
  std::string input, base;
  Mode mode = Mode::kSingleLine;
  if (!allocate_work_area(c) || !ask_input(c, args, input) || !ask_mode(c, args, mode) ||
      !ask_output(c, args, base))
    return c.exit_status;
  const char* word = mode == Mode::kSingleLine ? "single line" : "multi-line";
  c.print("\n\nConverting Phone book " + input + " to " + base + kExtension + " with " + word +
          " entries\n");
  if (!convert(c, mode)) return c.exit_status;
  // A close that runs out of room has lost the file: a failed write.
  if (close_files(c) == kStatusDiskFull) {
    print_failure(c, kStatusDiskFull, kWriteError);
    return 1;
  }
  return 0;
}

}  // namespace

int run(binding::Binding& b, host::posix::Os& host, const std::vector<std::string>& args) {
  Converter c(b, host);
  return converter_main(c, args);
}

}  // namespace pbkconv
