// The DOS package of make dos-dist: the folder holds the six programs as
// built and nothing of the tests, its text files are DOS text (CR LF, code
// page 437), the ZIP holds the folder file for file, and DEMO.BAT, run
// under DOSBox in a copy of the folder, shows every program at work.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "tests/dos/suite_test.h"

namespace {

namespace fs = std::filesystem;

// The folder test wants these names exactly and compares each file byte for byte with its build;
// the README test looks for each name without its extension.
constexpr const char* kPrograms[] = {"HALYARD.EXE", "KEYSTOW.EXE", "KEYPLAY.EXE",
                                     "PBKCONV.EXE", "APTCONV.EXE", "ISOLDER.EXE"};
constexpr const char* kTexts[] = {"README.TXT", "DEMO.BAT",  "DEMO.KSM", "MAIN.KSM",
                                  "PHONES.TXT", "OLDER.TXT", "NEWER.TXT"};
// Kept apart from kTexts because the line-end and control-byte checks must not run on it; it is
// compared with the source tree's copy instead.
constexpr const char* kData[] = {"WEEKLY.DAT"};

std::string folder() {
  return HALYARD_DOS_DIST_DIR "/HALYARD";
}

// Binary mode keeps CR LF and every other byte as stored, which the size, CRC and text checks rely
// on. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> expected_names() {
  std::set<std::string> names;
  names.insert(std::begin(kPrograms), std::end(kPrograms));
  names.insert(std::begin(kTexts), std::end(kTexts));
  names.insert(std::begin(kData), std::end(kData));
  return names;
}

// Whole contents keyed by bare file name. A missing folder makes directory_iterator throw.
std::map<std::string, std::string> folder_files() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder()))
    files[entry.path().filename().string()] = read_file(entry.path());
  return files;
}

// The CRC-32 that ZIP stores, bit by bit with the reflected polynomial. 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so the polynomial is applied without a branch.
uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

struct ZipEntry {
  uint32_t crc = 0;
  uint32_t size = 0;
};

// Reads a little-endian number from its highest byte down: bytes 34 12 with width 2 give 12h, then
// 1234h. at() throws if the field runs past the end.
uint32_t le(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(i)));
  return value;
}

// The ZIP's central directory: each file's name, CRC and unpacked size.
std::map<std::string, ZipEntry> zip_entries(const std::string& zip) {
  std::map<std::string, ZipEntry> entries;
  // The end record lies at the tail of the archive, so the search runs backwards. It holds the
  // entry count at offset 10 and the start of the central directory at offset 16.
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return entries;
  size_t at = le(zip, end + 16, 4);
  for (uint32_t n = le(zip, end + 10, 2); n > 0; --n) {
    // A wrong signature ends the walk with the entries read so far; the comparison of names then
    // shows what is absent.
    if (zip.compare(at, 4, std::string("PK\x01\x02", 4)) != 0) break;
    const size_t name_length = le(zip, at + 28, 2);
    const std::string name = zip.substr(at + 46, name_length);
    entries[name] = {le(zip, at + 16, 4), le(zip, at + 24, 4)};
    // A header is 46 fixed bytes, then name, extra field and comment. HALYARD/README.TXT has 18
    // characters, so with neither of the others the next header is 64 bytes on.
    at += 46 + name_length + le(zip, at + 30, 2) + le(zip, at + 32, 2);
  }
  return entries;
}

// The file's last-write time, in seconds since 1970.
int64_t stamp_of(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_mtime) : 0;
}

// Takes the first ZIP that the directory iteration yields, in no set order; an empty path means
// there is none.
fs::path the_zip() {
  for (const auto& entry : fs::directory_iterator(HALYARD_DOS_DIST_DIR))
    if (entry.path().extension() == ".zip") return entry.path();
  return {};
}

class PackageDos : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests do not go on to list a
  // folder that does not exist.
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(folder())) << folder() << " is missing: run make dos-dist";
  }
};

TEST_F(PackageDos, HoldsTheSixProgramsAsBuiltTheTextsAndTheExamplesOnly) {
  const std::map<std::string, std::string> files = folder_files();
  std::set<std::string> names;
  for (const auto& [name, bytes] : files) names.insert(name);
  EXPECT_EQ(names, expected_names());
  for (const char* program : kPrograms)
    EXPECT_EQ(files.at(program), read_file(dos_test::dos_bin_dir() + "/" + program)) << program;
  EXPECT_EQ(files.at("WEEKLY.DAT"), read_file(HALYARD_SOURCE_DIR "/examples/WEEKLY.DAT"));
}

TEST_F(PackageDos, TextsAreDosTextInCodePage437) {
  const std::map<std::string, std::string> files = folder_files();
  for (const char* name : kTexts) {
    SCOPED_TRACE(name);
    const std::string& text = files.at(name);
    // Fatal, because size() - 2 below would wrap around on a shorter text.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // Zero past the end, so a CR as the very last byte is reported as bare. The UTF-8 check
      // needs the pair too: C3 A9 fails, while two code page 437 line characters C4 C4 pass, as
      // C4h & C0h is C0h.
      const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      EXPECT_FALSE(c == '\n' && (i == 0 || text[i - 1] != '\r')) << "a bare LF at " << i;
      EXPECT_FALSE(c == '\r' && next != '\n') << "a bare CR at " << i;
      EXPECT_FALSE(c < 0x20 && c != '\r' && c != '\n' && c != '\t') << "control byte at " << i;
      // A lead byte and a continuation byte of UTF-8: text left unconverted.
      EXPECT_FALSE(c >= 0xC2 && c <= 0xF4 && (next & 0xC0) == 0x80) << "UTF-8 at " << i;
    }
  }
}

TEST_F(PackageDos, ReadmeSaysWhatEachProgramNeedsOnAnEightyColumnScreen) {
  const std::string readme = folder_files().at("README.TXT");
  EXPECT_EQ(readme.find('@'), std::string::npos) << "a value was not filled in";
  for (const char* program : kPrograms) {
    const std::string name = std::string(program).substr(0, std::string(program).find('.'));
    // The leading CR LF pins the name to the start of a line; the exit statuses are found by the
    // two blanks on either side of the name.
    EXPECT_NE(readme.find("\r\n" + name + " "), std::string::npos) << name << "'s command line";
    EXPECT_NE(readme.find("  " + name + "  "), std::string::npos) << name << "'s exit statuses";
  }
  for (const char* needed : {"386", "DOS 3.0", " KB", "/?", "DEMO", "ERRORLEVEL", "HALYARD STOP"})
    EXPECT_NE(readme.find(needed), std::string::npos) << needed;
  size_t start = 0;
  // At most 79 characters, since a full 80 would already move the cursor to the next row. Text
  // after the last CR LF is not measured, but the test of the texts demands that the file end with
  // one.
  for (size_t end; (end = readme.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 79u) << readme.substr(start, end - start);
}

TEST_F(PackageDos, ZipHoldsTheFolderFileForFile) {
  const fs::path zip = the_zip();
  ASSERT_FALSE(zip.empty()) << "no ZIP in " << HALYARD_DOS_DIST_DIR;
  const std::map<std::string, ZipEntry> entries = zip_entries(read_file(zip));
  std::set<std::string> names;
  for (const auto& [name, bytes] : folder_files()) {
    const std::string path = "HALYARD/" + name;
    // Fatal, so that at() below does not throw for a missing entry. Size and CRC come from the
    // central directory; nothing is unpacked.
    ASSERT_TRUE(entries.count(path)) << path;
    EXPECT_EQ(entries.at(path).size, bytes.size()) << path;
    EXPECT_EQ(entries.at(path).crc, crc32(bytes)) << path;
    names.insert(path);
  }
  // The archive also carries an entry for the directory itself. Comparing whole sets catches extra
  // entries, which the loop over the folder cannot see.
  names.insert("HALYARD/");
  std::set<std::string> zipped;
  for (const auto& [name, entry] : entries) zipped.insert(name);
  EXPECT_EQ(zipped, names);
}

// DEMO.BAT in a writable copy of the folder, its output captured: each
// program says what it did, the files it makes are there, and the resident
// is still loaded afterwards, as DEMO.BAT tells the user.
class DemoDos : public dos_test::SuiteTest<DemoDos> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    dos_test::Case demo{"Z:\\COMMAND.COM /C DEMO"};
    for (const auto& [name, bytes] : folder_files()) {
      demo.files[name] = bytes;
      // The demo reports which of OLDER.TXT and NEWER.TXT was written first, so the copies need
      // the write times of the originals.
      demo.stamps[name] = stamp_of(folder() + "/" + name);
    }
    demo_ = suite_->add(demo);
    // SLOTS and STOP must follow the demo in the same session: they speak to the resident that it
    // leaves loaded.
    slots_ = suite_->add({"HALYARD SLOTS"});
    stop_ = suite_->add({"HALYARD STOP"});
    run_suite("DEMO.BAT suite");
  }

 protected:
  static inline size_t demo_ = 0, slots_ = 0, stop_ = 0;
};

TEST_F(DemoDos, ShowsEveryProgramAtWork) {
  const dos_test::Outcome& o = suite_->outcome(demo_);
  const std::string text = o.text();
  EXPECT_EQ(o.status, 0) << text;
  // Each text is searched for on its own, so their order in the output is not checked.
  for (const char* said :
       {"Halyard loaded.\n", "Loading macros; Please Wait.\nDone.\n", "!{AltG} < Greeting>\n",
        "Number of entries converted: ", "Conversion done: weekly.apt created\n",
        "OLDER.TXT was written before NEWER.TXT.\n",
        "NEWER.TXT was not written before OLDER.TXT.\n"})
    EXPECT_NE(text.find(said), std::string::npos) << said << "\nin\n" << text;
  EXPECT_EQ(text.find("The demo stopped"), std::string::npos) << text;
  EXPECT_EQ(text.find("Usage"), std::string::npos) << text;
  for (const char* made : {"PHONES.PBK", "WEEKLY.APT"})
    EXPECT_GT(fs::file_size(suite_->dir(demo_) + "/" + made), 0u) << made;
  EXPECT_NE(suite_->outcome(slots_).text().find("< Show the phone books>"), std::string::npos)
      << suite_->outcome(slots_).output;
  // STOP can report this only if the resident was still loaded when the demo ended.
  EXPECT_EQ(suite_->outcome(stop_).text(), "Halyard unloaded.\n");
}

}  // namespace
