// The weekly reader and the conversion: the name check, the reader over
// bytes in memory and over files, and the conversion in place.
#include "aptconv/weekly.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aptconv/aptconv.h"
#include "host/platform.h"
#include "host/posix/fake_host.h"
#include "tests/aptconv/memory_source.h"
#include "tests/aptconv/weekly_bytes.h"
#include "tests/support/e2e.h"

namespace {

using aptconv::Image;
using aptconv::ReadError;
using aptconv_test::Bytes;
using aptconv_test::expected_apt;
using aptconv_test::header;
using aptconv_test::MemorySource;
using aptconv_test::record;
using aptconv_test::weekly;

// --- Name check -------------------------------------------------------------

struct NameCase {
  const char* name;
  bool passes;
};

// Each table row becomes a test of its own, so one failing name doesn't hide the others.
class AptconvNameCheck : public ::testing::TestWithParam<NameCase> {};

TEST_P(AptconvNameCheck, Answers) {
  const NameCase& c = GetParam();
  // Passing no separator set takes the function's default, which the table expects to split at
  // both '/' and '\\'. The name is quoted in the failure text so that a trailing space or an empty
  // name can be seen.
  EXPECT_EQ(aptconv::is_weekly_name(c.name), c.passes) << '"' << c.name << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, AptconvNameCheck,
    ::testing::Values(
        // Pass.
        NameCase{"WEEKLY.DAT", true}, NameCase{"weekly.dat", true}, NameCase{"Weekly.Dat", true},
        NameCase{"wEEKLy.dAT", true}, NameCase{"C:\\OLD\\WEEKLY.DAT", true},
        NameCase{"\\WEEKLY.DAT", true}, NameCase{"..\\weekly.dat", true},
        // '/' is a separator on the host, like '\\'.
        NameCase{"OLD/WEEKLY.DAT", true}, NameCase{"/tmp/x/weekly.dat", true},
        NameCase{"a\\b/WEEKLY.DAT", true}, NameCase{"a/b\\WEEKLY.DAT", true},
        NameCase{"./WEEKLY.DAT", true},
        // Fail.
        NameCase{"A:WEEKLY.DAT", false}, NameCase{"WEEKLY.DA", false}, NameCase{"C:\\OLD\\", false},
        NameCase{"OLD/", false}, NameCase{"WEEKLY.DAT ", false}, NameCase{" WEEKLY.DAT", false},
        NameCase{"WEEKLY.DATA", false}, NameCase{"WEEKLY.APT", false}, NameCase{"WEEKLYDAT", false},
        NameCase{"", false}, NameCase{"WEEKLY_DAT", false}, NameCase{"WEEKLY.DAT\\", false},
        NameCase{"WEEKLY.DAT/", false}, NameCase{"WEEKLY .DAT", false},
        NameCase{"WEEKLY.DAT\t", false}, NameCase{"weekly.dat.bak", false},
        NameCase{"OLD\\WEEKLY.DAT\\X", false},
        // Only A to Z fold: bytes that differ from the letters by 0x20
        // elsewhere, and high bytes, stay themselves.
        NameCase{"WEEKLY\016DAT", false},  // '.' ^ 0x20
        NameCase{"W\305EKLY.DAT", false}, NameCase{"WEEKLY.D\301T", false},
        NameCase{"WEEKLY.DA\024", false}),
    [](const auto& info) {
      return std::string(info.param.passes ? "Passes" : "Fails") + "_" +
             e2e::test_name(info.param.name) + "_" + std::to_string(info.index);
    });  // 'T' ^ 0x40

// The same check as on DOS, where only '\\' separates directories.
class AptconvNameCheckDos : public ::testing::TestWithParam<NameCase> {};

TEST_P(AptconvNameCheckDos, Answers) {
  const NameCase& c = GetParam();
  // The separator set is passed explicitly, so the DOS rule is tested whatever the host's default
  // is.
  EXPECT_EQ(aptconv::is_weekly_name(c.name, host::kDosNameSeparators), c.passes)
      << '"' << c.name << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, AptconvNameCheckDos,
    ::testing::Values(NameCase{"WEEKLY.DAT", true}, NameCase{"weekly.dat", true},
                      NameCase{"C:\\OLD\\WEEKLY.DAT", true}, NameCase{"a/b\\WEEKLY.DAT", true},
                      NameCase{"A:WEEKLY.DAT", false}, NameCase{"OLD/WEEKLY.DAT", false},
                      NameCase{"./WEEKLY.DAT", false}, NameCase{"a\\b/WEEKLY.DAT", false},
                      NameCase{"WEEKLY.DAT/", false}, NameCase{"C:\\OLD\\", false}),
    [](const auto& info) {
      return std::string(info.param.passes ? "Passes" : "Fails") + "_" +
             e2e::test_name(info.param.name) + "_" + std::to_string(info.index);
    });

// --- Reader over memory and over files --------------------------------------

struct Outcome {
  // On an error the other two fields keep their defaults, so a test must check this one before it
  // trusts them.
  ReadError error = ReadError::kNone;
  Bytes apt;  // converted image, 4 + 56 * M bytes, when no error
  size_t kept = 0;
};

// The converted image's appointment bytes.
Bytes appointment_bytes(const Image& image) {
  // The length comes from the image, not from the input file, so a test that compares the bytes
  // also catches a wrong used length.
  Bytes apt(image.used(), '\0');
  image.host().block_get(image.block(), 0, apt.data(), apt.size());
  return apt;
}

// The default limit never gets in the way. The memory tests pass a small one to make the reader
// refuse the image.
Outcome convert_memory(const Bytes& file, uint64_t limit = UINT64_MAX) {
  // The source is given a pointer into `file`, which must therefore outlive it; here both last
  // until the function returns.
  MemorySource source(host::system_host(), reinterpret_cast<const uint8_t*>(file.data()),
                      file.size());
  Image image(host::system_host());
  Outcome o;
  o.error = aptconv::read_weekly(source, image, limit);
  if (o.error != ReadError::kNone) return o;
  // Conversion runs only on an image that was read without error. Each kept record stays 56 bytes
  // long: 43 bytes, one inserted zero, then 12 more, with the last byte of the old record left
  // out.
  aptconv::convert_image(image);
  o.apt = appointment_bytes(image);
  o.kept = image.kept;
  return o;
}

// The same through the host, on a real file.
Outcome convert_file(const Bytes& file) {
  // The process id keeps test processes that run side by side off each other's file. Within one
  // process the name repeats, so each call must be done with the file before the next one starts.
  auto path = std::filesystem::temp_directory_path() /
              ("aptconv-weekly-" + std::to_string(::getpid()) + ".dat");
  {
    // The inner scope destroys the stream, which flushes and closes it before the host opens the
    // file. Binary mode keeps the bytes as they are.
    std::ofstream f(path, std::ios::binary);
    f.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  host::Host& h = host::system_host();
  host::Result<host::File> file_opened = h.open(path.c_str(), host::Open::kRead);
  // ASSERT_TRUE can't be used here, because it needs a function that returns void.
  EXPECT_TRUE(file_opened.ok());
  aptconv::HostFileSource source(h, file_opened.value);
  Image image(h);
  Outcome o;
  o.error = aptconv::read_weekly(source, image);
  (void)h.close(file_opened.value);
  // The file can go before the conversion, which works on the image in memory alone.
  std::filesystem::remove(path);
  if (o.error != ReadError::kNone) return o;
  aptconv::convert_image(image);
  o.apt = appointment_bytes(image);
  o.kept = image.kept;
  return o;
}

enum class Via { kMemory, kFile };

// Runs every reader test twice, over memory and over a real file, so both sources must give the
// same outcome for the same bytes.
class AptconvReader : public ::testing::TestWithParam<Via> {
 protected:
  Outcome convert(const Bytes& file) {
    return GetParam() == Via::kMemory ? convert_memory(file) : convert_file(file);
  }
};

INSTANTIATE_TEST_SUITE_P(Sources, AptconvReader, ::testing::Values(Via::kMemory, Via::kFile),
                         [](const auto& info) {
                           // The suffix makes the test names end in "/Memory" or "/File" instead
                           // of a bare index.
                           return info.param == Via::kMemory ? "Memory" : "File";
                         });

TEST_P(AptconvReader, ShorterThanTheHeaderIsAReadError) {
  for (size_t length = 0; length < 4; ++length) {
    Outcome o = convert(Bytes(length, '\x11'));
    EXPECT_EQ(o.error, ReadError::kRead) << length;
  }
}

TEST_P(AptconvReader, FourTo55BytesGiveTheHeaderOnly) {
  // The number of record places is the whole file length, header included, divided by 56. A file
  // of 55 bytes gives 0 places; one of 56 bytes would give 1, although only 52 bytes follow the
  // header.
  for (size_t length = 4; length <= 55; ++length) {
    Bytes file = header() + Bytes(length - 4, '\x22');
    Outcome o = convert(file);
    ASSERT_EQ(o.error, ReadError::kNone) << length;
    EXPECT_EQ(o.apt, header()) << length;
    EXPECT_EQ(o.kept, 0u);
  }
}

TEST_P(AptconvReader, WholeRecordsAllKept) {
  for (int n : {1, 2, 5}) {
    std::vector<Bytes> records;
    for (int k = 0; k < n; ++k) records.push_back(record(k));
    Bytes file = weekly(records);
    Outcome o = convert(file);
    ASSERT_EQ(o.error, ReadError::kNone);
    EXPECT_EQ(o.kept, static_cast<size_t>(n));
    // Widening doesn't change the size: n records of 56 bytes in, n records of 56 bytes out, after
    // the 4-byte header.
    EXPECT_EQ(o.apt.size(), 4u + 56u * n);
    EXPECT_EQ(o.apt, expected_apt(file));
  }
}

TEST_P(AptconvReader, RemainderBelow52IsIgnored) {
  for (int n : {0, 1, 3}) {
    // At r = 51 the drop mark is complete, yet the tail is still ignored: 4 + 56n + 51 is one byte
    // short of another multiple of 56, so the tail isn't counted as a place.
    for (size_t r = 1; r < 52; ++r) {
      std::vector<Bytes> records;
      // 0x100 sets byte 48, so with n = 3 the middle record is dropped and the tail is also tested
      // after a file with a gap.
      for (int k = 0; k < n; ++k) records.push_back(record(k, k == 1 ? 0x100 : 0));
      Bytes whole = weekly(records);
      // The tail is not zero, even where a drop mark would lie.
      Bytes file = whole + Bytes(r, '\x7f');
      Outcome o = convert(file);
      ASSERT_EQ(o.error, ReadError::kNone) << n << " " << r;
      EXPECT_EQ(o.apt, expected_apt(whole)) << n << " " << r;
    }
  }
}

// From 52 bytes on, the tail counts as a place. Its mark, bytes 47 to 50, is all there, and a
// marked place is skipped rather than read, so the 1 to 4 missing bytes do no harm.
TEST_P(AptconvReader, RemainderOf52To55WithADropMarkIsDropped) {
  for (int n : {0, 1, 3}) {
    for (size_t r = 52; r <= 55; ++r) {
      for (int place = 0; place < 4; ++place) {
        std::vector<Bytes> records;
        for (int k = 0; k < n; ++k) records.push_back(record(k));
        Bytes whole = weekly(records);
        // Sets one byte of the mark at a time: place 0 is byte 47, place 3 is byte 50.
        Bytes tail = record(99, 0xFFu << (8 * place)).substr(0, r);
        Outcome o = convert(whole + tail);
        ASSERT_EQ(o.error, ReadError::kNone) << n << " " << r << " " << place;
        EXPECT_EQ(o.apt, expected_apt(whole));
        EXPECT_EQ(o.kept, static_cast<size_t>(n));
      }
    }
  }
}

// With a zero mark the reader goes on to read all 56 bytes of the place and gets only 52 to 55,
// which fails the whole file, including the whole records before it.
TEST_P(AptconvReader, RemainderOf52To55WithoutADropMarkIsAReadError) {
  for (int n : {0, 1, 3}) {
    for (size_t r = 52; r <= 55; ++r) {
      std::vector<Bytes> records;
      for (int k = 0; k < n; ++k) records.push_back(record(k));
      Bytes file = weekly(records) + record(99, 0).substr(0, r);
      EXPECT_EQ(convert(file).error, ReadError::kRead) << n << " " << r;
    }
  }
}

TEST_P(AptconvReader, OneNonZeroByteInAnyPlaceOfTheDropMarkDrops) {
  for (int place = 0; place < 4; ++place) {
    for (uint32_t value : {0x01u, 0x80u, 0xFFu}) {
      Bytes kept0 = record(0), kept2 = record(2);
      // The dropped record stands between two kept ones, so the test also shows that reading
      // resumes at the right byte after the skip.
      Bytes dropped = record(1, value << (8 * place));
      Outcome o = convert(weekly({kept0, dropped, kept2}));
      ASSERT_EQ(o.error, ReadError::kNone);
      EXPECT_EQ(o.kept, 2u) << place << " " << value;
      EXPECT_EQ(o.apt, expected_apt(weekly({kept0, kept2})));
    }
  }
}

// Guards against a mark that is read one byte too early or too late, or with the wrong width.
TEST_P(AptconvReader, NonZeroBytesBesideTheDropMarkKeep) {
  // Bytes 46 and 51, on either side of the mark, and the last byte.
  Bytes r = record(0, 0);
  r[46] = '\xff';
  r[51] = '\xff';
  r[55] = '\xff';
  Outcome o = convert(weekly({r}));
  ASSERT_EQ(o.error, ReadError::kNone);
  EXPECT_EQ(o.kept, 1u);
}

// Spells the mapping out byte by byte, without expected_apt. Old bytes 43 to 46 move to 44 to 47,
// the zero mark moves to 48 to 51, and old bytes 51 to 54 move to 52 to 55.
TEST_P(AptconvReader, RecordMappingExample) {
  Bytes r = record(7, 0);
  const Bytes leading = r.substr(0, 43);
  r[43] = 1, r[44] = 2, r[45] = 3, r[46] = 4;
  r[51] = 9, r[52] = 10, r[53] = 11, r[54] = 12;
  // record() gives no byte above 251, so 0xFF occurs only here, and the search at the end proves
  // that this last byte isn't carried over.
  r[55] = '\xff';
  Outcome o = convert(weekly({r}));
  ASSERT_EQ(o.error, ReadError::kNone);
  ASSERT_EQ(o.apt.size(), 60u);
  EXPECT_EQ(o.apt.substr(0, 4), header());
  Bytes a = o.apt.substr(4);
  EXPECT_EQ(a.substr(0, 43), leading);
  EXPECT_EQ(a[43], 0);
  EXPECT_EQ(a.substr(44, 4), Bytes("\x01\x02\x03\x04", 4));
  EXPECT_EQ(a.substr(48, 4), Bytes(4, '\0'));
  EXPECT_EQ(a.substr(52, 4), Bytes("\x09\x0a\x0b\x0c", 4));
  EXPECT_EQ(a.find('\xff'), Bytes::npos);
}

TEST_P(AptconvReader, OrderIsKept) {
  std::vector<Bytes> records, kept;
  for (int k = 0; k < 12; ++k) {
    // Seeds run downwards, so output sorted by content would not match. Places 1, 4, 7 and 10 are
    // dropped, which leaves 8 of 12.
    records.push_back(record(11 - k, k % 3 == 1 ? 0x01000000 : 0));
    if (k % 3 != 1) kept.push_back(records.back());
  }
  Outcome o = convert(weekly(records));
  ASSERT_EQ(o.error, ReadError::kNone);
  EXPECT_EQ(o.kept, 8u);
  EXPECT_EQ(o.apt, expected_apt(weekly(kept)));
}

TEST_P(AptconvReader, AllDroppedGiveTheHeaderOnly) {
  // The three marks set byte 47 alone, byte 49 alone, and all four bytes.
  Outcome o = convert(weekly({record(0, 1), record(1, 0x10000), record(2, 0xFFFFFFFF)}));
  ASSERT_EQ(o.error, ReadError::kNone);
  EXPECT_EQ(o.kept, 0u);
  EXPECT_EQ(o.apt, header());
}

TEST_P(AptconvReader, LongerThan65535BytesIsConvertedInFull) {
  std::vector<Bytes> records;
  // The file has 4 + 1200 * 56 = 67204 bytes. Places 0, 100, ... 1100 are dropped, 12 in all, and
  // the 1188 kept records still make 66532 bytes, so the output too is past what 16 bits can
  // count.
  for (int k = 0; k < 1200; ++k) records.push_back(record(k, k % 100 == 0 ? 1 : 0));
  Bytes file = weekly(records);
  ASSERT_GT(file.size(), 65535u);
  Outcome o = convert(file);
  ASSERT_EQ(o.error, ReadError::kNone);
  EXPECT_EQ(o.kept, 1188u);
  EXPECT_EQ(o.apt, expected_apt(file));
}

TEST(AptconvReaderMemory, TheImageThatCannotBeHadIsNotEnoughMemory) {
  Bytes file = weekly({record(0)});
  EXPECT_EQ(convert_memory(file, 0).error, ReadError::kMemory);
  // The limit is compared with the full file length, here 60 bytes, and is inclusive: 59 is
  // refused and 60 is enough.
  EXPECT_EQ(convert_memory(file, file.size() - 1).error, ReadError::kMemory);
  EXPECT_EQ(convert_memory(file, file.size()).error, ReadError::kNone);
  // The image comes before the header is read: a file too short to read is
  // still "Not enough memory" first.
  EXPECT_EQ(convert_memory(Bytes(2, 'x'), 1).error, ReadError::kMemory);
}

TEST(AptconvReaderMessages, Texts) {
  EXPECT_EQ(aptconv::read_message(ReadError::kRead), "Error in reading .DAT file");
  EXPECT_EQ(aptconv::read_message(ReadError::kMemory), "Not enough memory");
}

// --- The order of the reader's moves ----------------------------------------

class RecordingSource final : public aptconv::Source {
 public:
  explicit RecordingSource(Bytes file)
      : file_(std::move(file)),
        inner_(host::system_host(), reinterpret_cast<const uint8_t*>(file_.data()), file_.size()) {}
  bool length(uint64_t& length) override {
    // Each call is logged before it is passed on, so a call that fails or comes up short is in the
    // log as well.
    log_.push_back("length");
    return inner_.length(length);
  }
  bool rewind() override {
    log_.push_back("rewind");
    return inner_.rewind();
  }
  bool skip(int64_t offset) override {
    log_.push_back("skip " + std::to_string(offset));
    return inner_.skip(offset);
  }
  uint32_t read(uint8_t* buffer, uint32_t count) override {
    log_.push_back("read " + std::to_string(count));
    return inner_.read(buffer, count);
  }
  uint32_t read_block(host::Block block, uint32_t offset, uint32_t count) override {
    // Logged with the same text as read(), so the expected logs don't depend on whether the bytes
    // go to a buffer or straight into a host block.
    log_.push_back("read " + std::to_string(count));
    return inner_.read_block(block, offset, count);
  }
  const std::vector<std::string>& log() const { return log_; }

 private:
  // Must be declared before inner_: members are initialized in declaration order, and inner_ is
  // built from a pointer into this string.
  Bytes file_;
  MemorySource inner_;
  std::vector<std::string> log_;
};

TEST(AptconvReaderOrder, DropMarkBeforeEachRecordWithRelativeMoves) {
  RecordingSource source(weekly({record(0), record(1, 5)}) + Bytes(10, 'z'));
  Image image(host::system_host());
  ASSERT_EQ(aptconv::read_weekly(source, image), ReadError::kNone);
  // Skipping 47 and reading 4 leaves the position at byte 51 of the place, so a skip of -51
  // returns to its start. The 10 trailing bytes cause no moves, since 126 / 56 gives 2 places.
  std::vector<std::string> expected = {
      "length",  "rewind", "read 4",               // header
      "skip 47", "read 4", "skip -51", "read 56",  // kept
      "skip 47", "read 4", "skip -51", "skip 56",  // dropped
  };
  EXPECT_EQ(source.log(), expected);
}

TEST(AptconvReaderOrder, ShortDropMarkStopsTheReading) {
  // 4 + 56 + 52: the partial place is visited; a mark that is complete but
  // zero makes the 56-byte read come up short.
  RecordingSource source(weekly({record(0)}) + record(1).substr(0, 52));
  Image image(host::system_host());
  EXPECT_EQ(aptconv::read_weekly(source, image), ReadError::kRead);
  // The short read is the last move: the reader gives up at once and doesn't try to recover.
  EXPECT_EQ(source.log().back(), "read 56");
}

// --- Reader failures through the host ---------------------------------------

class AptconvReaderHostFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("aptconv-fail-" + std::to_string(::getpid()) + ".dat");
    // The dropped record in the middle makes the reader take both paths, reading a kept record and
    // skipping a marked one, so failures are injected into each.
    Bytes file = weekly({record(0), record(1, 1), record(2)});
    std::ofstream f(path_, std::ios::binary);
    f.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // The file is opened beside the fake, so that only the reader's calls count.
  ReadError read_with(host::FakeHost& fake) {
    host::Result<host::File> file = host::system_host().open(path_.c_str(), host::Open::kRead);
    EXPECT_TRUE(file.ok());
    aptconv::HostFileSource source(fake, file.value);
    Image image(fake);
    ReadError e = aptconv::read_weekly(source, image);
    (void)host::system_host().close(file.value);
    return e;
  }

  std::filesystem::path path_;
};

TEST_F(AptconvReaderHostFailure, EveryFailedCallIsAReadError) {
  // A first run without failures counts the calls of each kind. Each of those calls is then made
  // to fail in a run of its own, with a fresh fake so that the counts start again.
  host::FakeHost clean;
  ASSERT_EQ(read_with(clean), ReadError::kNone);
  for (host::posix::Op op :
       {host::posix::Op::kFstat, host::posix::Op::kSeek, host::posix::Op::kRead}) {
    int calls = clean.calls(op);
    // Without this, a kind of call that was never made would pass with an empty loop.
    ASSERT_GT(calls, 0);
    for (int nth = 1; nth <= calls; ++nth) {
      host::FakeHost fake;
      fake.fail(op, nth, EIO);
      EXPECT_EQ(read_with(fake), ReadError::kRead) << static_cast<int>(op) << " " << nth;
    }
  }
}

TEST_F(AptconvReaderHostFailure, LengthDoesNotMoveThePosition) {
  host::FakeHost fake;
  ASSERT_EQ(read_with(fake), ReadError::kNone);
  // A length found by seeking to the end and back would show up as extra seeks, beyond the 8
  // expected below.
  EXPECT_EQ(fake.calls(host::posix::Op::kFstat), 1);
  // The length from the file's status; then 1 rewind, 2 moves per record
  // place and 1 more over the dropped record.
  EXPECT_EQ(fake.calls(host::posix::Op::kSeek), 1 + 2 * 3 + 1);
}

}  // namespace
