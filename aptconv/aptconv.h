// APTCONV: converts a weekly data file into "WEEKLY.APT" in the
// current directory.
#pragma once

#include <cstdint>
#include <string_view>

#include "aptconv/weekly.h"
#include "host/host.h"

namespace aptconv {

// Exit statuses.
inline constexpr int kExitDone = 0;   // converted, or an empty answer
inline constexpr int kExitError = 1;  // after any message but success; no name to read

inline constexpr char kOutputName[] = "WEEKLY.APT";

// The longest name typed at the prompt that is kept; a longer answer names
// no file that can be opened.
inline constexpr size_t kAnswerBytes = 4095;

struct Options {
  // Largest conversion image that can be had (test seam for "Not enough
  // memory"); the default is no cap beyond the host's.
  uint64_t memory_limit = UINT64_MAX;
};

// Converts the image in place: in each kept record the 12 bytes at 43 to 54
// move up one place (highest byte first) and byte 43 becomes 0.
void convert_image(const Image& image);

// The message for a failed reading: "Error in reading .DAT file" or "Not
// enough memory".
std::string_view read_message(ReadError error);

// One run of the program; returns the exit status. Names are looked up, and
// WEEKLY.APT written, relative to the current directory.
int run(host::Host& host, host::Args args);
int run(host::Host& host, host::Args args, const Options& options);

}  // namespace aptconv
