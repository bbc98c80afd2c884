/*
 * Builds a text listing of a weekly data file or an appointment file from bytes already in memory,
 * and relates each record to what aptconv does. dump_file settles the kind, writes the heading,
 * then hands one Dump to the routine for that kind, which takes the records in file order and adds
 * to its text, counts and status. The weekly side follows the same steps as read_weekly and
 * read_place, and the appointment side looks for the zeros that convert_image leaves, so a change
 * to either has to be matched here.
 */
#include "aptconv/posix/dump.h"

#include <algorithm>
#include <cstdio>

#include "aptconv/aptconv.h"
#include "aptconv/weekly.h"
#include "host/ascii.h"
#include "host/platform.h"

namespace aptconv {
namespace {

// The record as both files share it: a leading block that keeps its place,
// and a trailing block that the appointment record holds one byte later.
constexpr uint32_t kLeadingBytes = 43;
constexpr uint32_t kTrailingBytes = 12;
// Byte 55 does not reach the output: convert_image moves byte 54 over it.
constexpr uint32_t kLastByte = kLeadingBytes + kTrailingBytes;  // weekly only
constexpr uint32_t kZeroByte = kLeadingBytes;                   // appointment only
constexpr uint32_t kAppointmentTrailing = kLeadingBytes + 1;
// The mark moves up with the trailing block, from 47 to 48. Only records with a zero mark are
// kept, so bytes 48 to 51 of a converted record are zero.
constexpr uint32_t kAppointmentMark = kDropMarkOffset + 1;
constexpr uint32_t kRowBytes = 16;

using Bytes = std::span<const uint8_t>;

std::string number(uint64_t value) {
  return std::to_string(value);
}

std::string counted(uint64_t count, const char* one, const char* many) {
  return number(count) + " " + (count == 1 ? one : many);
}

std::string hex_bytes(Bytes bytes) {
  std::string out;
  for (uint8_t byte : bytes) {
    // Two hex digits and the ending NUL take three bytes.
    char text[4];
    std::snprintf(text, sizeof text, "%02x", byte);
    if (!out.empty()) out += ' ';
    out += text;
  }
  return out;
}

// True for an empty span too, so a field that a cut-short record does not reach raises no fault of
// its own.
bool all_zero(Bytes bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// The bytes of a field from `offset` within `record`, as far as it holds them.
Bytes field(Bytes record, uint32_t offset, uint32_t size) {
  // Tested first, since the subtraction below would wrap for an offset past the end. With 52 bytes
  // of a record present, the trailing block at 43 yields 9 bytes and the last byte at 55 yields
  // none.
  if (offset >= record.size()) return {};
  return record.subspan(offset, std::min<size_t>(size, record.size() - offset));
}

// One field, 16 bytes to a row: offset in its record, label, hex, then the
// bytes as text with everything but printable ASCII shown as '.'.
void put_field(std::string& out, uint32_t offset, const char* label, Bytes bytes) {
  // An empty field prints nothing, not even its label. The 43-byte leading block takes rows at +0,
  // +16 and +32, the last with 11 bytes.
  for (size_t row = 0; row < bytes.size(); row += kRowBytes) {
    const Bytes part = bytes.subspan(row, std::min<size_t>(kRowBytes, bytes.size() - row));
    std::string text;
    for (uint8_t byte : part) text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    char line[160];
    // The 47 columns are 16 hex pairs with 15 spaces between, which keeps the text column aligned
    // on a short row.
    std::snprintf(line, sizeof line, "%5s  %-14s  %-47s  |%s|\n",
                  ("+" + number(offset + row)).c_str(), row == 0 ? label : "",
                  hex_bytes(part).c_str(), text.c_str());
    out += line;
  }
}

// Takes its wording from read_message, so the listing quotes the message that aptconv prints.
std::string read_failure() {
  return "aptconv stops: \"" + std::string(read_message(ReadError::kRead)) + "\"";
}

const char* kind_text(FileKind kind) {
  return kind == FileKind::kWeekly ? "weekly data file" : "appointment file";
}

void put_heading(Dump& dump, std::string_view name, Bytes file, const char* by) {
  dump.text = std::string(name) + ": " + kind_text(dump.kind) + " (" + by + "), " +
              counted(file.size(), "byte", "bytes") + "\n";
  put_field(dump.text, 0, "header", field(file, 0, kHeaderBytes));
  // For a short file the line is left open: dump_weekly or dump_appointments ends it and returns
  // without looking for records.
  if (file.size() >= kHeaderBytes) return;
  dump.text += "the file is shorter than its " + number(kHeaderBytes) + "-byte header";
  dump.status = kDumpFaulty;
}

// A weekly record place, read as aptconv reads it: its drop mark first
// (always complete, a place starts at least 52 bytes before the end), then,
// unless it is dropped, the whole record.
void put_weekly_record(Dump& dump, Bytes file, uint32_t k) {
  const uint32_t at = kHeaderBytes + kRecordBytes * k;
  const Bytes record = field(file, at, kRecordBytes);
  const Bytes mark = field(record, kDropMarkOffset, kDropMarkBytes);
  std::string line = "record " + number(k) + " at offset " + number(at);
  if (record.size() < kRecordBytes)
    line += ", " + number(record.size()) + " of " + number(kRecordBytes) + " bytes";
  // The mark decides before the length does, as in read_place: a dropped place may be cut short
  // without harm because it is only stepped over, while a kept one must be read whole.
  if (!all_zero(mark)) {
    line += ": dropped, drop mark " + hex_bytes(mark);
    ++dump.dropped;
  } else if (record.size() < kRecordBytes) {
    line += ": kept, but cut short";
    dump.conversion_fails = true;
  } else {
    // The count before the increment is the record's index in WEEKLY.APT: if record 0 is dropped,
    // record 1 becomes appointment record 0.
    line += ": kept, becomes appointment record " + number(dump.kept++);
  }
  dump.text += line + "\n";
  put_field(dump.text, 0, "leading block", field(record, 0, kLeadingBytes));
  put_field(dump.text, kLeadingBytes, "trailing block",
            field(record, kLeadingBytes, kTrailingBytes));
  put_field(dump.text, kLastByte, "last byte", field(record, kLastByte, 1));
}

void dump_weekly(Dump& dump, Bytes file) {
  if (file.size() < kHeaderBytes) {
    dump.text += "; " + read_failure() + "\n";
    dump.conversion_fails = true;
    return;
  }
  // The division takes no account of the header, just as in read_weekly, so the last place can
  // lack up to 4 bytes. A file of 112 bytes has 2 places, the second at offset 60 with 52 bytes
  // left.
  dump.records = static_cast<uint32_t>(std::min<size_t>(file.size() / kRecordBytes, UINT32_MAX));
  for (uint32_t k = 0; k < dump.records && !dump.conversion_fails; ++k)
    put_weekly_record(dump, file, k);
  const uint64_t places_end = kHeaderBytes + uint64_t{kRecordBytes} * dump.records;
  // With 120 bytes, 2 places end at 116 and 4 bytes are ignored; with 112 bytes the places end
  // past the file and there is no tail.
  if (file.size() > places_end) {
    const Bytes tail = file.subspan(places_end);
    dump.text += counted(tail.size(), "byte", "bytes") + " at offset " + number(places_end) +
                 ", after the last record place: ignored\n";
    put_field(dump.text, 0, "ignored", tail);
  }
  dump.text += counted(dump.records, "record place", "record places") + ": " + number(dump.kept) +
               " kept, " + number(dump.dropped) + " dropped";
  // At most one place can be cut short, the last one, hence the fixed count in the text.
  if (dump.conversion_fails) {
    dump.text += ", 1 cut short; " + read_failure() + "\n";
    dump.status = kDumpFaulty;
  } else {
    dump.text += "; aptconv writes WEEKLY.APT of " +
                 counted(kHeaderBytes + uint64_t{kRecordBytes} * dump.kept, "byte", "bytes") + "\n";
  }
}

// An appointment record, checked against what aptconv writes: whole, zero
// at byte 43 and where the drop mark lands. Returns whether it is so.
bool put_appointment_record(Dump& dump, Bytes file, uint32_t j) {
  const uint32_t at = kHeaderBytes + kRecordBytes * j;
  const Bytes record = field(file, at, kRecordBytes);
  std::string line = "record " + number(j) + " at offset " + number(at);
  // Every fault begins with "; " so that several join onto one line; an empty string means the
  // record passed.
  std::string faults;
  if (record.size() < kRecordBytes)
    faults += "; cut short, " + number(record.size()) + " of " + number(kRecordBytes) + " bytes";
  if (!all_zero(field(record, kZeroByte, 1))) faults += "; byte " + number(kZeroByte) + " is not 0";
  if (!all_zero(field(record, kAppointmentMark, kDropMarkBytes)))
    faults += "; bytes " + number(kAppointmentMark) + " to " +
              number(kAppointmentMark + kDropMarkBytes - 1) + " are not 0";
  if (!faults.empty()) line += ": not as aptconv writes it" + faults;
  dump.text += line + "\n";
  put_field(dump.text, 0, "leading block", field(record, 0, kLeadingBytes));
  put_field(dump.text, kZeroByte, "zero byte", field(record, kZeroByte, 1));
  put_field(dump.text, kAppointmentTrailing, "trailing block",
            field(record, kAppointmentTrailing, kTrailingBytes));
  return faults.empty();
}

void dump_appointments(Dump& dump, Bytes file) {
  if (file.size() < kHeaderBytes) {
    dump.text += "\n";
    return;
  }
  const size_t body = file.size() - kHeaderBytes;
  // Rounded up, unlike the weekly count, so that a partial record at the end is listed and counted
  // as faulty. A file of 70 bytes has 66 after the header: one whole record and 10 bytes of a
  // second.
  const size_t records = body / kRecordBytes + (body % kRecordBytes != 0 ? 1 : 0);
  dump.records = static_cast<uint32_t>(std::min<size_t>(records, UINT32_MAX));
  uint32_t faulty = 0;
  for (uint32_t j = 0; j < dump.records; ++j)
    if (!put_appointment_record(dump, file, j)) ++faulty;
  dump.kept = dump.records;
  dump.text += counted(dump.records, "record", "records");
  if (faulty == 0) {
    dump.text += std::string(", as aptconv writes ") + (dump.records == 1 ? "it" : "them") + "\n";
  } else {
    dump.text +=
        ", " + number(faulty) + " not as aptconv writes " + (faulty == 1 ? "it" : "them") + "\n";
    dump.status = kDumpFaulty;
  }
}

}  // namespace

std::optional<FileKind> kind_by_name(std::string_view name) {
  // The directory part goes first, so that a dot in it is not taken for the extension:
  // "old.dat/notes" gives no kind.
  const size_t separator = name.find_last_of(host::kPosixNameSeparators);
  const std::string_view base =
      separator == std::string_view::npos ? name : name.substr(separator + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(base.substr(dot + 1));
  for (char& c : extension) c = host::ascii_upper(c);
  if (extension == "DAT") return FileKind::kWeekly;
  if (extension == "APT") return FileKind::kAppointment;
  return std::nullopt;
}

FileKind kind_by_shape(std::span<const uint8_t> file) {
  // Passing this test also guarantees that each slice below is a full 56 bytes, which the direct
  // index into the record relies on.
  if (file.size() < kHeaderBytes || (file.size() - kHeaderBytes) % kRecordBytes != 0)
    return FileKind::kWeekly;
  for (size_t at = kHeaderBytes; at < file.size(); at += kRecordBytes) {
    const Bytes record = file.subspan(at, kRecordBytes);
    if (record[kZeroByte] != 0 || !all_zero(field(record, kAppointmentMark, kDropMarkBytes)))
      return FileKind::kWeekly;
  }
  // A file of just the 4-byte header gets here without entering the loop and counts as an
  // appointment file with no records.
  return FileKind::kAppointment;
}

Dump dump_file(std::string_view name, std::span<const uint8_t> file,
               std::optional<FileKind> chosen) {
  Dump dump;
  const char* by = "as asked";
  // An explicit choice wins over the name, and the name over the shape; the bytes are examined
  // only when both others give nothing.
  if (!chosen) {
    chosen = kind_by_name(name);
    by = "by its name";
  }
  if (!chosen) {
    chosen = kind_by_shape(file);
    by = "by its shape";
  }
  // Set before the heading, which prints the kind.
  dump.kind = *chosen;
  put_heading(dump, name, file, by);
  if (dump.kind == FileKind::kWeekly)
    dump_weekly(dump, file);
  else
    dump_appointments(dump, file);
  return dump;
}

}  // namespace aptconv
