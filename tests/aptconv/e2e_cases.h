// APTCONV end to end, as a table: the built program run in a directory of
// its own, on POSIX and under DOS. Every case also holds that the program
// writes nothing to the error stream, and that afterwards the directory
// holds exactly the case's files: its inputs and the outputs not absent
// (so no temporary file is left behind).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/aptconv/weekly_bytes.h"
#include "tests/support/platform.h"

namespace aptconv_e2e {

using support::holds_on;
using support::Platform;

// What a file of a case is before the run.
enum class Kind : uint8_t {
  kBytes,      // holds `bytes`
  kMade,       // holds what `make` gives
  kSource,     // a copy of the source tree's file named by `bytes`
  kDirectory,  // an empty directory
  kFifo,       // a named pipe (POSIX)
};

struct InputFile {
  std::string_view name;  // empty: no file; '/' separates directories
  Kind kind = Kind::kBytes;
  std::string_view bytes = {};
  std::string (*make)() = nullptr;
  bool read_only = false;
};

// What a file must be after the run.
enum class Expect : uint8_t {
  kAbsent,     // nothing of that name
  kUnchanged,  // the case's input of that name as it was
  kConverted,  // the appointment file made from the input named by `from`
};

struct OutputFile {
  std::string_view name;  // empty: no file
  Expect expect = Expect::kAbsent;
  std::string_view from = {};
};

inline constexpr size_t kMaxFiles = 3;
inline constexpr size_t kMaxArgs = 3;

struct Case {
  std::string_view name;
  Platform platform;
  std::array<InputFile, kMaxFiles> files;
  size_t argc;
  std::array<std::string_view, kMaxArgs> args;
  std::string_view input;  // standard input
  std::string_view out;    // standard output, "\n" for each line end
  int status;
  std::array<OutputFile, kMaxFiles> outputs;
};

// The contents of a file of kind kBytes, kMade or kSource; source_dir is
// the root of the source tree.
inline std::string contents(const InputFile& file, const std::string& source_dir) {
  switch (file.kind) {
    case Kind::kBytes:
      return std::string(file.bytes);
    case Kind::kMade:
      return file.make();
    case Kind::kSource: {
      std::ifstream in(source_dir + "/" + std::string(file.bytes), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    }
    case Kind::kDirectory:
    case Kind::kFifo:
      break;
  }
  return {};
}

// Weekly data files made for the cases.
inline std::string one_record() {
  return aptconv_test::weekly({aptconv_test::record(0)});
}
inline std::string one_kept_one_dropped() {
  return aptconv_test::weekly({aptconv_test::record(0), aptconv_test::record(1, 0xFF00)});
}
inline std::string three_records_first_dropped() {
  using aptconv_test::record;
  return aptconv_test::weekly({record(0, 1), record(1), record(2)});
}
// A last place of 53 bytes whose drop mark is zero: its read comes up short.
inline std::string short_last_record() {
  return one_record() + aptconv_test::record(1).substr(0, 53);
}
inline std::string header_and_tail() {
  return aptconv_test::header() + "tail";
}
// About 300 KB: more than one 64 KiB segment, every seventh record dropped.
inline std::string beyond_one_segment() {
  std::vector<aptconv_test::Bytes> records;
  for (int k = 0; k < 5486; ++k) records.push_back(aptconv_test::record(k, k % 7 == 3 ? 1 : 0));
  return aptconv_test::weekly(records);
}

inline constexpr std::string_view kPrompt = "Enter weekly.dat file : ";
inline constexpr std::string_view kDone = "Conversion done: weekly.apt created\n";
inline constexpr std::string_view kPromptThenDone =
    "Enter weekly.dat file : Conversion done: weekly.apt created\n";
inline constexpr std::string_view kNotWeekly = "This is not weekly.dat file\n";
inline constexpr std::string_view kNotFound = "File not found\n";
inline constexpr std::string_view kCannotCreate = "Cannot create weekly.apt file\n";
inline constexpr std::string_view kReadError = "Error in reading .DAT file\n";

inline constexpr OutputFile kNoWeeklyApt = {"WEEKLY.APT", Expect::kAbsent};
inline constexpr OutputFile kWeeklyAptKept = {"WEEKLY.APT", Expect::kUnchanged};
constexpr OutputFile converted_from(std::string_view input) {
  return {"WEEKLY.APT", Expect::kConverted, input};
}

inline constexpr std::array kCases = {
    Case{"the example file",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kSource, "examples/WEEKLY.DAT"}}},
         1,
         {"WEEKLY.DAT"},
         "",
         kDone,
         0,
         {converted_from("WEEKLY.DAT")}},
    Case{"the name answered at the prompt",
         Platform::kBoth,
         {{{"weekly.dat", Kind::kMade, {}, one_kept_one_dropped}}},
         0,
         {},
         "weekly.dat\n",
         kPromptThenDone,
         0,
         {converted_from("weekly.dat")}},
    Case{"two arguments are ignored for the prompt",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kMade, {}, one_record}}},
         2,
         {"nothing", "WEEKLY.DAT"},
         "WEEKLY.DAT\n",
         kPromptThenDone,
         0,
         {converted_from("WEEKLY.DAT")}},
    Case{"an empty answer",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kMade, {}, one_record}}},
         0,
         {},
         "\n",
         kPrompt,
         0,
         {kNoWeeklyApt}},
    Case{"end of input at the prompt",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kMade, {}, one_record}}},
         2,
         {"two", "arguments"},
         "",
         kPrompt,
         1,
         {kNoWeeklyApt}},
    Case{"blanks are not an empty answer",
         Platform::kBoth,
         {},
         0,
         {},
         "   \n",
         "Enter weekly.dat file : This is not weekly.dat file\n",
         1,
         {kNoWeeklyApt}},
    Case{"a drive prefix without a backslash fails the name check",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kMade, {}, one_record}}},
         1,
         {"A:WEEKLY.DAT"},
         "",
         kNotWeekly,
         1,
         {kNoWeeklyApt}},
    Case{"no such file", Platform::kBoth, {}, 1, {"WEEKLY.DAT"}, "", kNotFound, 1, {kNoWeeklyApt}},
    Case{"an empty file",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kBytes, ""}}},
         1,
         {"WEEKLY.DAT"},
         "",
         kReadError,
         1,
         {kNoWeeklyApt}},
    Case{"a file shorter than the header",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kBytes, "abc"}}},
         1,
         {"WEEKLY.DAT"},
         "",
         kReadError,
         1,
         {kNoWeeklyApt}},
    Case{"a read error keeps an earlier WEEKLY.APT",
         Platform::kBoth,
         {{{"WEEKLY.APT", Kind::kBytes, "earlier"},
           {"WEEKLY.DAT", Kind::kMade, {}, short_last_record}}},
         1,
         {"WEEKLY.DAT"},
         "",
         kReadError,
         1,
         {kWeeklyAptKept}},
    Case{"WEEKLY.APT a directory, whatever the input holds",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kBytes, "abc"}, {"WEEKLY.APT", Kind::kDirectory}}},
         1,
         {"WEEKLY.DAT"},
         "",
         kCannotCreate,
         1,
         {kWeeklyAptKept}},
    Case{"a read-only WEEKLY.APT is kept",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kMade, {}, one_record},
           {"WEEKLY.APT", Kind::kBytes, "earlier", nullptr, true}}},
         1,
         {"WEEKLY.DAT"},
         "",
         kCannotCreate,
         1,
         {kWeeklyAptKept}},
    Case{"the header and a tail shorter than a record",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kMade, {}, header_and_tail}}},
         1,
         {"WEEKLY.DAT"},
         "",
         kDone,
         0,
         {converted_from("WEEKLY.DAT")}},
    Case{"more than one 64 KiB segment, converted in full",
         Platform::kBoth,
         {{{"WEEKLY.DAT", Kind::kMade, {}, beyond_one_segment}}},
         1,
         {"WEEKLY.DAT"},
         "",
         kDone,
         0,
         {converted_from("WEEKLY.DAT")}},
    Case{"the input in a directory, WEEKLY.APT in the current one",
         Platform::kPosix,
         {{{"data/WEEKLY.DAT", Kind::kMade, {}, three_records_first_dropped}}},
         1,
         {"data/WEEKLY.DAT"},
         "",
         kDone,
         0,
         {converted_from("data/WEEKLY.DAT"), {"data/WEEKLY.APT", Expect::kAbsent}}},
    Case{"the input in a directory, WEEKLY.APT in the current one (DOS)",
         Platform::kDos,
         {{{"DATA/WEEKLY.DAT", Kind::kMade, {}, three_records_first_dropped}}},
         1,
         {"DATA\\WEEKLY.DAT"},
         "",
         kDone,
         0,
         {converted_from("DATA/WEEKLY.DAT"), {"DATA/WEEKLY.APT", Expect::kAbsent}}},
    Case{"a forward slash is no separator on DOS",
         Platform::kDos,
         {{{"OLD/WEEKLY.DAT", Kind::kMade, {}, one_record}}},
         1,
         {"OLD/WEEKLY.DAT"},
         "",
         kNotWeekly,
         1,
         {kNoWeeklyApt}},
    Case{"WEEKLY.DAT a named pipe",
         Platform::kPosix,
         {{{"WEEKLY.DAT", Kind::kFifo}}},
         1,
         {"WEEKLY.DAT"},
         "",
         kReadError,
         1,
         {kNoWeeklyApt}},
    Case{"WEEKLY.APT a named pipe",
         Platform::kPosix,
         {{{"WEEKLY.DAT", Kind::kMade, {}, one_record}, {"WEEKLY.APT", Kind::kFifo}}},
         1,
         {"WEEKLY.DAT"},
         "",
         kCannotCreate,
         1,
         {kWeeklyAptKept}},
};

}  // namespace aptconv_e2e
