// ISOLDER end to end, as a table: the built program run in a directory of
// its own, on POSIX and under DOS. Every case also holds that the program
// writes nothing, to standard output or to the error stream. The stamps of
// the cases that hold on both platforms lie at least two seconds apart: DOS
// keeps a file's time to two seconds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/support/platform.h"

namespace isolder_e2e {

using support::holds_on;
using support::Platform;

enum class Kind : uint8_t {
  kFile,       // a short text file
  kDirectory,  // an empty directory
  kSource,     // a copy of the source tree's file named by `source`
};

struct File {
  std::string_view name;  // empty: no file; '/' separates directories
  int64_t stamp = 0;      // last write, seconds since 1970 (UTC)
  Kind kind = Kind::kFile;
  std::string_view source = {};
};

inline constexpr size_t kMaxFiles = 2;
inline constexpr size_t kMaxArgs = 3;

struct Case {
  std::string_view name;
  Platform platform;
  std::array<File, kMaxFiles> files;
  size_t argc;
  std::array<std::string_view, kMaxArgs> args;
  int status;
};

inline constexpr int64_t kOld = 1600000000;
inline constexpr int64_t kNew = kOld + 60;
inline constexpr std::array<File, kMaxFiles> kOldAndNew = {{{"old.txt", kOld}, {"new.txt", kNew}}};

inline constexpr std::array kCases = {
    Case{"older", Platform::kBoth, kOldAndNew, 2, {"old.txt", "new.txt"}, 1},
    Case{"newer", Platform::kBoth, kOldAndNew, 2, {"new.txt", "old.txt"}, 0},
    Case{"the same name twice", Platform::kBoth, kOldAndNew, 2, {"old.txt", "old.txt"}, 0},
    Case{"names after the second are ignored",
         Platform::kBoth,
         kOldAndNew,
         3,
         {"old.txt", "new.txt", "ignored"},
         1},
    Case{"the second missing", Platform::kBoth, kOldAndNew, 2, {"old.txt", "missing"}, 0},
    Case{"the first missing", Platform::kBoth, kOldAndNew, 2, {"missing", "new.txt"}, 0},
    Case{"a wildcard in the first", Platform::kBoth, kOldAndNew, 2, {"old.*", "new.txt"}, 0},
    Case{"a wildcard in the second", Platform::kBoth, kOldAndNew, 2, {"old.txt", "new.tx?"}, 0},
    Case{"one name", Platform::kBoth, kOldAndNew, 1, {"old.txt"}, 0},
    Case{"no name", Platform::kBoth, kOldAndNew, 0, {}, 0},
    Case{"a directory older than a file elsewhere",
         Platform::kPosix,
         {{{"sub", 1500000000, Kind::kDirectory}, {"other/later", 1600000000}}},
         2,
         {"sub", "other/later"},
         1},
    Case{"a file newer than a directory",
         Platform::kPosix,
         {{{"sub", 1500000000, Kind::kDirectory}, {"other/later", 1600000000}}},
         2,
         {"other/later", "sub"},
         0},
    Case{"a directory older than a file elsewhere (DOS)",
         Platform::kDos,
         {{{"SUB", 1500000000, Kind::kDirectory}, {"OTHER/LATER", 1600000000}}},
         2,
         {"SUB", "OTHER\\LATER"},
         1},
    Case{"a file newer than a directory (DOS)",
         Platform::kDos,
         {{{"SUB", 1500000000, Kind::kDirectory}, {"OTHER/LATER", 1600000000}}},
         2,
         {"OTHER\\LATER", "SUB"},
         0},
    Case{"the example files two seconds apart",
         Platform::kBoth,
         {{{"old.txt", kOld, Kind::kSource, "examples/isolder-old.txt"},
           {"new.txt", kOld + 2, Kind::kSource, "examples/isolder-new.txt"}}},
         2,
         {"old.txt", "new.txt"},
         1},
    Case{"the example files one second apart",
         Platform::kPosix,
         {{{"old.txt", kOld, Kind::kSource, "examples/isolder-old.txt"},
           {"new.txt", kOld + 1, Kind::kSource, "examples/isolder-new.txt"}}},
         2,
         {"old.txt", "new.txt"},
         1},
    // Both stamps fall within the same two seconds of the directory entry.
    Case{"one second apart is the same time on DOS",
         Platform::kDos,
         {{{"old.txt", kOld, Kind::kSource, "examples/isolder-old.txt"},
           {"new.txt", kOld + 1, Kind::kSource, "examples/isolder-new.txt"}}},
         2,
         {"old.txt", "new.txt"},
         0},
    Case{"the example files reversed",
         Platform::kBoth,
         {{{"old.txt", kOld, Kind::kSource, "examples/isolder-old.txt"},
           {"new.txt", kOld + 2, Kind::kSource, "examples/isolder-new.txt"}}},
         2,
         {"new.txt", "old.txt"},
         0},
};

}  // namespace isolder_e2e
