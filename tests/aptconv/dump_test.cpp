// aptdump's listing: the kind of a file, what it says of every record of a
// weekly data file and of an appointment file, and the example weekly file
// beside its conversion.
#include "aptconv/posix/dump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "aptconv/aptconv.h"
#include "aptconv/weekly.h"
#include "host/posix/fake_host.h"
#include "tests/aptconv/memory_source.h"
#include "tests/aptconv/weekly_bytes.h"
#include "tests/support/e2e.h"

namespace {

using aptconv::FileKind;
using aptconv_test::Bytes;
using aptconv_test::expected_apt;
using aptconv_test::record;
using aptconv_test::weekly;

std::span<const uint8_t> bytes_of(const Bytes& b) {
  return {reinterpret_cast<const uint8_t*>(b.data()), b.size()};
}

aptconv::Dump dump(const std::string& name, const Bytes& file,
                   std::optional<FileKind> chosen = std::nullopt) {
  return aptconv::dump_file(name, bytes_of(file), chosen);
}

// The lines of a listing that are not field rows (those start with a blank).
std::vector<std::string> verdicts(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != ' ') lines.push_back(line);
  return lines;
}

// The field rows of a listing that carry a label, label first.
std::vector<std::string> rows_labelled(const std::string& text, const std::string& label) {
  // The offset takes the first 7 columns and the label starts at column 7. Cutting the offset off
  // lets rows of both kinds of file be compared, although the trailing block stands at byte 43 of
  // a weekly place and one byte later, behind the zero byte, in an appointment record. A row that
  // continues a block has blanks for a label and is left out.
  std::vector<std::string> rows;
  std::istringstream in(text);
  // The size test comes first because compare throws when its start is past the end of the line.
  // The blank after the label makes it match whole words: "trailing" finds "trailing block".
  for (std::string line; std::getline(in, line);)
    if (line.size() > 7 && line.compare(7, label.size() + 1, label + " ") == 0)
      rows.push_back(line.substr(7));
  return rows;
}

Bytes zeros(size_t n) {
  return Bytes(n, '\0');
}

Bytes read_example(const std::string& name) {
  std::ifstream f(e2e::source_path(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// --- Which file it is ------------------------------------------------------------

TEST(AptdumpKind, TheNameGivesTheKindByItsExtension) {
  struct Case {
    const char* name;
    std::optional<FileKind> kind;
  };
  // Case does not matter, and the extension must match as a whole, so .DATA gives nothing. Only
  // the last part of the path counts: in x.dat/WEEKLY the .dat belongs to a directory.
  for (const Case& c :
       {Case{"WEEKLY.DAT", FileKind::kWeekly}, Case{"old/weekly.dat", FileKind::kWeekly},
        Case{"C:\\OLD\\Week1.Dat", FileKind::kWeekly}, Case{"WEEKLY.APT", FileKind::kAppointment},
        Case{"copy.apt", FileKind::kAppointment}, Case{"WEEKLY", std::nullopt},
        Case{"x.dat/WEEKLY", std::nullopt}, Case{"WEEKLY.DATA", std::nullopt},
        Case{"", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(aptconv::kind_by_name(c.name), c.kind);
  }
}

TEST(AptdumpKind, WithoutANameTheShapeGivesTheKind) {
  Bytes written = expected_apt(weekly({record(0), record(1)}));
  // Byte 43 of an appointment record is 0 as aptconv writes it, so one data byte there in the
  // first record, at file offset 47, is enough to rule that kind out.
  Bytes data_byte_at_43 = written;
  data_byte_at_43[4 + 43] = 1;
  // The drop mark is bytes 47 to 50 of a weekly place; the inserted zero byte shifts it to 48 to
  // 51. Kept records have a zero mark, so a value at byte 49 of the second record, file offset 4 +
  // 56 + 49 = 109, also rules the appointment kind out.
  Bytes mark_lands = written;
  mark_lands[4 + 56 + 49] = 1;
  struct Case {
    const char* label;
    Bytes file;
    FileKind kind;
  };
  // The header alone is 4 + 56 * 0 bytes and has no record that could object, so it passes as an
  // appointment file. A file that fails a test, even one shorter than a header, falls to the
  // weekly kind.
  for (const Case& c : {Case{"as aptconv writes it", written, FileKind::kAppointment},
                        Case{"the header alone", aptconv_test::header(), FileKind::kAppointment},
                        Case{"a weekly file", weekly({record(0), record(1)}), FileKind::kWeekly},
                        Case{"not 4 + 56 * M bytes", written + "x", FileKind::kWeekly},
                        Case{"shorter than a header", "WK", FileKind::kWeekly},
                        Case{"data at byte 43", data_byte_at_43, FileKind::kWeekly},
                        Case{"a drop mark where it lands", mark_lands, FileKind::kWeekly}}) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(aptconv::kind_by_shape(bytes_of(c.file)), c.kind);
    const aptconv::Dump d = dump("file.bin", c.file);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_NE(d.text.find(" (by its shape), "), std::string::npos) << d.text;
  }
}

TEST(AptdumpKind, ANameOrAChoiceOutweighsTheShape) {
  // The bytes have the appointment shape while the name says weekly, so each result shows which
  // source won: the name over the shape, then the choice over the name.
  const Bytes file = expected_apt(weekly({record(0)}));
  EXPECT_EQ(dump("WEEKLY.DAT", file).kind, FileKind::kWeekly);
  EXPECT_EQ(verdicts(dump("WEEKLY.DAT", file).text)[0],
            "WEEKLY.DAT: weekly data file (by its name), 60 bytes");
  const aptconv::Dump asked = dump("WEEKLY.DAT", file, FileKind::kAppointment);
  EXPECT_EQ(asked.kind, FileKind::kAppointment);
  EXPECT_EQ(verdicts(asked.text)[0], "WEEKLY.DAT: appointment file (as asked), 60 bytes");
}

// --- A weekly data file ----------------------------------------------------------

// The verdict lines after the heading, the status, and what the reader of
// aptconv itself makes of the same bytes.
struct WeeklyCase {
  const char* label;
  Bytes file;
  std::vector<std::string> lines;
  int status;
};

class AptdumpWeekly : public ::testing::TestWithParam<WeeklyCase> {};

TEST_P(AptdumpWeekly, SaysWhatAptconvDoesWithEveryRecordPlace) {
  const WeeklyCase& c = GetParam();
  const aptconv::Dump d = dump("WEEKLY.DAT", c.file);
  std::vector<std::string> lines = verdicts(d.text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "WEEKLY.DAT: weekly data file (by its name), " +
                          std::to_string(c.file.size()) +
                          (c.file.size() == 1 ? " byte" : " bytes"));
  lines.erase(lines.begin());
  EXPECT_EQ(lines, c.lines) << d.text;
  EXPECT_EQ(d.status, c.status);

  // The listing agrees with the reader that converts.
  host::FakeHost fake;
  aptconv_test::MemorySource source(fake, bytes_of(c.file).data(), c.file.size());
  aptconv::Image image(fake);
  const aptconv::ReadError error = aptconv::read_weekly(source, image);
  // The reader runs on the same bytes, so a rule changed in only one of the two shows up here. The
  // kept counts are compared only when the reader succeeds.
  EXPECT_EQ(d.conversion_fails, error != aptconv::ReadError::kNone);
  if (error == aptconv::ReadError::kNone) {
    EXPECT_EQ(d.kept, image.kept);
  }
}

// Both ways to fail end in this message: a file shorter than the header, and a last place that is
// kept but incomplete.
const std::string kStops = "aptconv stops: \"Error in reading .DAT file\"";

INSTANTIATE_TEST_SUITE_P(
    Cases, AptdumpWeekly,
    ::testing::Values(
        WeeklyCase{"empty",
                   "",
                   {"the file is shorter than its 4-byte header; " + kStops},
                   aptconv::kDumpFaulty},
        WeeklyCase{"a cut header",
                   "WK\x01",
                   {"the file is shorter than its 4-byte header; " + kStops},
                   aptconv::kDumpFaulty},
        WeeklyCase{"the header alone",
                   aptconv_test::header(),
                   {"0 record places: 0 kept, 0 dropped; aptconv writes WEEKLY.APT of 4 bytes"},
                   aptconv::kDumpSound},
        WeeklyCase{"kept and dropped",
                   weekly({record(0), record(1, 0x01000000), record(2), record(3, 1)}),
                   {"record 0 at offset 4: kept, becomes appointment record 0",
                    "record 1 at offset 60: dropped, drop mark 00 00 00 01",
                    "record 2 at offset 116: kept, becomes appointment record 1",
                    "record 3 at offset 172: dropped, drop mark 01 00 00 00",
                    "4 record places: 2 kept, 2 dropped; aptconv writes WEEKLY.APT of 116 bytes"},
                   aptconv::kDumpSound},
        WeeklyCase{"51 bytes after the last place",
                   weekly({record(0)}) + zeros(51),
                   {"record 0 at offset 4: kept, becomes appointment record 0",
                    "51 bytes at offset 60, after the last record place: ignored",
                    "1 record place: 1 kept, 0 dropped; aptconv writes WEEKLY.APT of 60 bytes"},
                   aptconv::kDumpSound},
        WeeklyCase{"a part of a place with a drop mark",
                   weekly({record(0)}) + zeros(49) + "\x01\x02" + zeros(1),
                   {"record 0 at offset 4: kept, becomes appointment record 0",
                    "record 1 at offset 60, 52 of 56 bytes: dropped, drop mark 00 00 01 02",
                    "2 record places: 1 kept, 1 dropped; aptconv writes WEEKLY.APT of 60 bytes"},
                   aptconv::kDumpSound},
        WeeklyCase{"a part of a place without one",
                   weekly({record(0)}) + zeros(55),
                   {"record 0 at offset 4: kept, becomes appointment record 0",
                    "record 1 at offset 60, 55 of 56 bytes: kept, but cut short",
                    "2 record places: 1 kept, 0 dropped, 1 cut short; " + kStops},
                   aptconv::kDumpFaulty},
        WeeklyCase{"under 56 bytes: no place",
                   zeros(55),
                   {"51 bytes at offset 4, after the last record place: ignored",
                    "0 record places: 0 kept, 0 dropped; aptconv writes WEEKLY.APT of 4 bytes"},
                   aptconv::kDumpSound}),
    [](const auto& info) { return e2e::test_name(info.param.label); });

TEST(AptdumpWeeklyFields, ShowsEveryFieldInHexAndText) {
  // 31 characters and 12 blanks fill the 43 bytes of the leading block.
  Bytes r = "Mon 09:00 Staff meeting, room 4" + Bytes(12, ' ');
  // The length is given because the literal holds zero bytes, which would otherwise end it early.
  // Twelve bytes are the trailing block and ff is the last byte. The fifth to eighth are the drop
  // mark; they are 0, so the record is kept.
  r += Bytes("\x01\x09\x00\x3c\x00\x00\x00\x00\x0a\x00\x1e\x00\xff", 13);
  // A row shows up to 16 bytes, so the leading block takes rows of 16, 16 and 11. Short rows are
  // padded to keep the text column in line, and bytes that do not print, such as 7f, show as a
  // dot.
  EXPECT_EQ(dump("WEEKLY.DAT", weekly({r}, "WK\x01\x7f")).text,
            "WEEKLY.DAT: weekly data file (by its name), 60 bytes\n"
            "   +0  header          57 4b 01 7f                                      |WK..|\n"
            "record 0 at offset 4: kept, becomes appointment record 0\n"
            "   +0  leading block   4d 6f 6e 20 30 39 3a 30 30 20 53 74 61 66 66 20  "
            "|Mon 09:00 Staff |\n"
            "  +16                  6d 65 65 74 69 6e 67 2c 20 72 6f 6f 6d 20 34 20  "
            "|meeting, room 4 |\n"
            "  +32                  20 20 20 20 20 20 20 20 20 20 20                 "
            "|           |\n"
            "  +43  trailing block  01 09 00 3c 00 00 00 00 0a 00 1e 00              "
            "|...<........|\n"
            "  +55  last byte       ff                                               |.|\n"
            "1 record place: 1 kept, 0 dropped; aptconv writes WEEKLY.APT of 60 bytes\n");
}

// --- An appointment file ---------------------------------------------------------

TEST(AptdumpAppointments, ChecksEveryRecordAgainstWhatAptconvWrites) {
  const Bytes good = expected_apt(weekly({record(0), record(1), record(2)}));
  Bytes bad = good;
  // One fault in each of the last two records: byte 43, which must be 0, and byte 51, the last of
  // the four where the drop mark lands. Record 0 stays as written, to show that a fault is
  // reported only for its own record.
  bad[4 + 56 + 43] = 7;
  bad[4 + 2 * 56 + 51] = 1;
  struct Case {
    const char* label;
    Bytes file;
    std::vector<std::string> lines;
    int status;
  };
  // In the cut file, 60 + 44 bytes keep record 0 whole and leave 44 bytes of record 1, which still
  // counts as a record. The closing line says "it" when a single record is at fault.
  for (const Case& c :
       {Case{"as written",
             good,
             {"record 0 at offset 4", "record 1 at offset 60", "record 2 at offset 116",
              "3 records, as aptconv writes them"},
             aptconv::kDumpSound},
        Case{"the header alone",
             aptconv_test::header(),
             {"0 records, as aptconv writes them"},
             aptconv::kDumpSound},
        Case{"changed bytes",
             bad,
             {"record 0 at offset 4",
              "record 1 at offset 60: not as aptconv writes it; byte 43 is not 0",
              "record 2 at offset 116: not as aptconv writes it; bytes 48 to 51 are not 0",
              "3 records, 2 not as aptconv writes them"},
             aptconv::kDumpFaulty},
        Case{"cut short",
             good.substr(0, 60 + 44),
             {"record 0 at offset 4",
              "record 1 at offset 60: not as aptconv writes it; cut short, 44 of 56 bytes",
              "2 records, 1 not as aptconv writes it"},
             aptconv::kDumpFaulty},
        Case{"shorter than a header",
             "WK",
             {"the file is shorter than its 4-byte header"},
             aptconv::kDumpFaulty}}) {
    SCOPED_TRACE(c.label);
    const aptconv::Dump d = dump("WEEKLY.APT", c.file);
    std::vector<std::string> lines = verdicts(d.text);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.lines) << d.text;
    EXPECT_EQ(d.status, c.status);
  }
}

// --- Both files of the example conversion -----------------------------------------

// The example weekly file converted by aptconv itself: the listings of both
// files show the same header, and each kept record's blocks in the
// appointment record that it became.
TEST(AptdumpExample, ListsBothFilesOfTheConversion) {
  const Bytes dat = read_example("examples/WEEKLY.DAT");
  // 4 + 5 * 56: five whole places, so nothing is ignored or cut short.
  ASSERT_EQ(dat.size(), 284u);
  e2e::WorkingDirectory work;
  {
    // The inner block closes the stream, so the bytes are written out before aptconv opens the
    // file.
    std::ofstream f("WEEKLY.DAT", std::ios::binary);
    f.write(dat.data(), static_cast<std::streamsize>(dat.size()));
  }
  host::FakeHost fake;
  const char* const args[] = {"WEEKLY.DAT"};
  ASSERT_EQ(aptconv::run(fake, host::Args(args)), aptconv::kExitDone);
  std::ifstream f("WEEKLY.APT", std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  const Bytes apt = s.str();

  const aptconv::Dump of_dat = dump("WEEKLY.DAT", dat);
  const aptconv::Dump of_apt = dump("WEEKLY.APT", apt);
  EXPECT_EQ(verdicts(of_dat.text),
            (std::vector<std::string>{
                "WEEKLY.DAT: weekly data file (by its name), 284 bytes",
                "record 0 at offset 4: kept, becomes appointment record 0",
                "record 1 at offset 60: dropped, drop mark 01 00 00 00",
                "record 2 at offset 116: kept, becomes appointment record 1",
                "record 3 at offset 172: dropped, drop mark 00 00 80 00",
                "record 4 at offset 228: kept, becomes appointment record 2",
                "5 record places: 3 kept, 2 dropped; aptconv writes WEEKLY.APT of 172 bytes"}));
  EXPECT_EQ(
      verdicts(of_apt.text),
      (std::vector<std::string>{"WEEKLY.APT: appointment file (by its name), 172 bytes",
                                "record 0 at offset 4", "record 1 at offset 60",
                                "record 2 at offset 116", "3 records, as aptconv writes them"}));
  EXPECT_EQ(of_dat.status, aptconv::kDumpSound);
  EXPECT_EQ(of_apt.status, aptconv::kDumpSound);
  EXPECT_EQ(apt.size(), 172u);

  EXPECT_EQ(rows_labelled(of_dat.text, "header"), rows_labelled(of_apt.text, "header"));
  // Places 1 and 3 are dropped, so the rows of places 0, 2 and 4 must be those of records 0, 1 and
  // 2. A trailing block is 12 bytes and fits one row, so a row's index is also its place.
  const std::vector<std::string> kept_trailing = {rows_labelled(of_dat.text, "trailing")[0],
                                                  rows_labelled(of_dat.text, "trailing")[2],
                                                  rows_labelled(of_dat.text, "trailing")[4]};
  EXPECT_EQ(rows_labelled(of_apt.text, "trailing"), kept_trailing);
  // Only the first row of a leading block has the label, so this compares the first 16 bytes of
  // record 1 with those of place 2.
  EXPECT_EQ(rows_labelled(of_apt.text, "leading")[1], rows_labelled(of_dat.text, "leading")[2]);
  // The hex field is 47 columns wide for 16 bytes; the single 00 uses 2, which leaves 45 blanks
  // and 2 more before the bar.
  EXPECT_EQ(rows_labelled(of_apt.text, "zero byte"),
            std::vector<std::string>(3, "zero byte       00" + std::string(46, ' ') + " |.|"));
}

}  // namespace
