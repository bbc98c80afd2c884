// The listing that aptdump prints: the records of a weekly data file or of
// an appointment file, field by field in hex and text, with what aptconv
// does with each. A host tool's: it builds its text on the heap.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace aptconv {

enum class FileKind { kWeekly, kAppointment };

// Exit statuses of aptdump.
inline constexpr int kDumpSound = 0;   // as aptconv reads it, or as it writes it
inline constexpr int kDumpFaulty = 1;  // not so, or the file cannot be read
inline constexpr int kDumpUsage = 2;

struct Dump {
  FileKind kind = FileKind::kWeekly;
  int status = kDumpSound;
  std::string text;
  uint32_t records = 0;           // record places of a weekly file; records of an appointment file
  uint32_t kept = 0;              // records that make (or made) the appointment file
  uint32_t dropped = 0;           // weekly: records with a drop mark
  bool conversion_fails = false;  // weekly: aptconv stops with a read error
};

// The kind that the name gives: a base name ending in ".DAT" or ".APT",
// the letters in any case. Nothing for any other name.
std::optional<FileKind> kind_by_name(std::string_view name);

// The kind that the bytes give: an appointment file when its length is
// 4 + 56 * M and every record has zero at byte 43 and at 48 to 51, where
// aptconv writes zeros; a weekly data file otherwise.
FileKind kind_by_shape(std::span<const uint8_t> file);

// The listing of the file `name` with these bytes, as the kind chosen or,
// without one, as its name or else its shape gives it.
Dump dump_file(std::string_view name, std::span<const uint8_t> file,
               std::optional<FileKind> chosen = std::nullopt);

}  // namespace aptconv
