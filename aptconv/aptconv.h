// APTCONV: converts a weekly data file into "WEEKLY.APT" in the
// current directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aptconv/weekly.h"
#include "host/posix/os.h"

namespace aptconv {

inline constexpr char kPrompt[] = "Enter weekly.dat file : ";
inline constexpr char kNotWeekly[] = "This is not weekly.dat file";
inline constexpr char kNotFound[] = "File not found";
inline constexpr char kCannotCreate[] = "Cannot create weekly.apt file";
inline constexpr char kReadError[] = "Error in reading .DAT file";
inline constexpr char kNoMemory[] = "Not enough memory";
inline constexpr char kWriteError[] = "Error in writing data to .APT file";
inline constexpr char kDiskError[] = "Disk I/O error";
inline constexpr char kDone[] = "Conversion done: weekly.apt created";

inline constexpr char kOutputName[] = "WEEKLY.APT";

struct Options {
  // Largest conversion image that can be had (test seam for "Not enough
  // memory"); the default is no cap beyond the machine's.
  uint64_t memory_limit = UINT64_MAX;
};

// Converts the image in place: in each kept record the 12 bytes at 43 to 54
// move up one place (highest byte first) and byte 43 becomes 0.
void convert_image(Image& image);

// One run of the program: args without the program name; returns the exit
// status. Names are looked up, and WEEKLY.APT written, relative to the
// process's current directory.
int run(host::posix::Os& host, const std::vector<std::string>& args);
int run(host::posix::Os& host, const std::vector<std::string>& args, const Options& options);

}  // namespace aptconv
