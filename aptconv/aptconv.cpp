#include "aptconv/aptconv.h"

#include <array>
#include <string_view>

namespace aptconv {
namespace {

constexpr std::string_view kPrompt = "Enter weekly.dat file : ";
constexpr std::string_view kNotWeekly = "This is not weekly.dat file";
constexpr std::string_view kNotFound = "File not found";
constexpr std::string_view kCannotCreate = "Cannot create weekly.apt file";
constexpr std::string_view kReadError = "Error in reading .DAT file";
constexpr std::string_view kNoMemory = "Not enough memory";
constexpr std::string_view kWriteError = "Error in writing data to .APT file";
constexpr std::string_view kDiskError = "Disk I/O error";
constexpr std::string_view kDone = "Conversion done: weekly.apt created";

// The most that one write takes on DOS; the image goes out in such pieces.
constexpr uint32_t kWritePiece = 65535;

// The typed answer, one byte over the kept length to tell a longer one.
std::array<char, kAnswerBytes + 1> answer;

enum class Name { kGiven, kEmpty, kTooLong, kNone };

// The name: the single argument, or the answer to the prompt. The answer
// is a C string: a NUL byte in it ends it.
Name get_name(host::Host& host, host::Args args, std::string_view& name) {
  if (args.size() == 1) {
    name = args[0];
    return Name::kGiven;
  }
  host::write_text(host, kPrompt);
  size_t length = 0;
  if (!host::read_line(host, answer, length)) {
    // The terminal echoed no line end: give one, so that the shell's
    // prompt starts a line of its own.
    if (host.console_is_terminal()) host::write_text(host, "\n");
    return Name::kNone;
  }
  const std::string_view line(answer.data(), length);
  const size_t nul = line.find('\0');
  if (nul == std::string_view::npos) {
    if (length > kAnswerBytes) return Name::kTooLong;
    answer[length] = '\0';
  }
  name = std::string_view(answer.data(), nul == std::string_view::npos ? length : nul);
  return name.empty() ? Name::kEmpty : Name::kGiven;
}

// Writes the image's first 4 + 56 * M bytes from the output's start.
bool write_output(host::Host& host, host::File out, const Image& image) {
  if (!host.seek(out, 0, host::Origin::kStart).ok()) return false;
  for (uint32_t offset = 0; offset < image.used();) {
    const uint32_t piece =
        image.used() - offset < kWritePiece ? image.used() - offset : kWritePiece;
    host::Result<size_t> r = host.write_block(out, image.block(), offset, piece);
    if (!r.ok() || r.value != piece) return false;
    offset += piece;
  }
  return true;
}

int error_ending(host::Host& host, std::string_view message) {
  host::write_text(host, message);
  host::write_text(host, "\n");
  return kExitError;
}

// The reading, the conversion and the writing, between an opened input and
// the output that replaces WEEKLY.APT. Closes both.
int convert(host::Host& host, host::File in, host::File out, const Options& options) {
  Image image(host);
  HostFileSource source(host, in);
  std::string_view failure;
  if (ReadError e = read_weekly(source, image, options.memory_limit); e != ReadError::kNone) {
    failure = read_message(e);
  } else {
    convert_image(image);
    if (!write_output(host, out, image)) failure = kWriteError;
  }
  image.release();
  if (!failure.empty()) {
    host.discard_replacement(out, kOutputName);
    (void)host.close(in);
    return error_ending(host, failure);
  }
  // The input is closed first, so that a failure there still leaves an
  // earlier WEEKLY.APT in place.
  if (!host.close(in).ok()) {
    host.discard_replacement(out, kOutputName);
    return error_ending(host, kDiskError);
  }
  if (!host.commit_replacement(out, kOutputName).ok()) return error_ending(host, kDiskError);
  host::write_text(host, kDone);
  host::write_text(host, "\n");
  return kExitDone;
}

}  // namespace

void convert_image(const Image& image) {
  for (uint32_t j = 0; j < image.kept; ++j) {
    const uint32_t at = kHeaderBytes + kRecordBytes * j;
    uint8_t record[kRecordBytes];
    image.host().block_get(image.block(), at, record, kRecordBytes);
    for (uint32_t i = 54; i >= 43; --i) record[i + 1] = record[i];
    record[43] = 0;
    image.host().block_put(image.block(), at, record, kRecordBytes);
  }
}

std::string_view read_message(ReadError error) {
  switch (error) {
    case ReadError::kNone:
      break;
    case ReadError::kRead:
      return kReadError;
    case ReadError::kMemory:
      return kNoMemory;
  }
  return {};
}

int run(host::Host& host, host::Args args) {
  return run(host, args, Options{});
}

int run(host::Host& host, host::Args args, const Options& options) {
  std::string_view name;
  switch (get_name(host, args, name)) {
    case Name::kNone:
      return kExitError;
    case Name::kEmpty:
      return kExitDone;
    case Name::kTooLong:
      return error_ending(host, kNotFound);
    case Name::kGiven:
      break;
  }
  if (!is_weekly_name(name)) return error_ending(host, kNotWeekly);

  // The name ends where the argument or the answer ends.
  host::Result<host::File> in = host.open(name.data(), host::Open::kRead);
  if (!in.ok()) return error_ending(host, kNotFound);

  host::Result<host::File> out = host.create_replacement(kOutputName);
  if (!out.ok()) {
    (void)host.close(in.value);
    return error_ending(host, kCannotCreate);
  }
  return convert(host, in.value, out.value, options);
}

}  // namespace aptconv
