// APTCONV.EXE under DOSBox: the end-to-end cases that hold on DOS, from the
// table the POSIX end-to-end test reads, in one DOSBox session.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "tests/aptconv/e2e_cases.h"
#include "tests/aptconv/weekly_bytes.h"
#include "tests/dos/suite_test.h"

namespace {

namespace fs = std::filesystem;
using aptconv_e2e::Case;
using aptconv_e2e::Expect;
using aptconv_e2e::Kind;

std::string source_dir() {
  return HALYARD_SOURCE_DIR;
}

// DOS text: each line of the typed input ends with CR LF.
std::string dos_text(std::string_view text) {
  // The CR goes in front of each LF, so "a\nb\n" becomes "a\r\nb\r\n". Text that already holds CR
  // LF would end up with two CRs, so the table's input uses bare line feeds.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Turns one row of the shared table into a suite case. The arguments are joined by single blanks
// and not quoted, so an argument with a blank inside would reach the program as two words.
dos_test::Case dos_case(const Case& c) {
  dos_test::Case run;
  run.command = "APTCONV";
  for (size_t i = 0; i < c.argc; ++i) run.command += " " + std::string(c.args[i]);
  run.input = dos_text(c.input);
  for (const aptconv_e2e::InputFile& f : c.files) {
    // An empty name marks an unused place in the row's list of files.
    if (f.name.empty()) continue;
    if (f.kind == Kind::kDirectory)
      run.directories.emplace_back(f.name);
    else
      run.files[std::string(f.name)] = aptconv_e2e::contents(f, source_dir());
    // One read-only file makes the whole case read-only: the suite then mounts the case's
    // directory as a CD-ROM drive of its own.
    if (f.read_only) run.read_only = true;
  }
  return run;
}

// Binary mode keeps each byte as the DOS program wrote it. A missing file reads as an empty
// string.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below dir, as "NAME" or "DIR/NAME".
std::set<std::string> files_in(const std::string& dir) {
  // Directories are left out, so the result can be compared with the file names of a row. An empty
  // directory left behind does not show here.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (!entry.is_directory()) names.insert(fs::relative(entry.path(), dir).string());
  return names;
}

// DOS names beyond the shared table: a full path with its drive passes the
// name check.
inline constexpr std::array kDosCases = {
    Case{"a full path with a drive",
         aptconv_e2e::Platform::kDos,
         {{{"OLD/WEEKLY.DAT", Kind::kMade, {}, aptconv_e2e::three_records_first_dropped}}},
         1,
         {"{dir}\\OLD\\WEEKLY.DAT"},
         "",
         aptconv_e2e::kDone,
         0,
         {aptconv_e2e::converted_from("OLD/WEEKLY.DAT"), {"OLD/WEEKLY.APT", Expect::kAbsent}}},
};

class AptconvDos : public dos_test::SuiteTest<AptconvDos> {
 public:
  // The suite must exist before cases are added, and the cases must be added before the one
  // session runs them all.
  static void SetUpTestSuite() {
    new_suite();
    for (const Case& c : aptconv_e2e::kCases)
      if (aptconv_e2e::holds_on(c.platform, aptconv_e2e::Platform::kDos))
        indexes_.emplace_back(&c, suite_->add(dos_case(c)));
    for (const Case& c : kDosCases) indexes_.emplace_back(&c, suite_->add(dos_case(c)));
    run_suite("APTCONV suite");
  }

 protected:
  // Rows that do not hold on DOS are skipped, so a row's place in its table is not its suite
  // index. The pair keeps the two together.
  static inline std::vector<std::pair<const Case*, size_t>> indexes_;
};

TEST_F(AptconvDos, EveryCaseOfTheTable) {
  for (const auto& [c, index] : indexes_) {
    SCOPED_TRACE(std::string(c->name));
    const dos_test::Outcome& o = suite_->outcome(index);
    EXPECT_EQ(o.status, c->status);
    EXPECT_EQ(o.text(), c->out);
    const std::string dir = suite_->dir(index);
    // Starts as the row's input files and gains each converted output below. What the directory
    // finally holds must equal this set.
    std::set<std::string> expected;
    for (const aptconv_e2e::InputFile& f : c->files)
      if (!f.name.empty() && f.kind != Kind::kDirectory) expected.insert(std::string(f.name));
    for (const aptconv_e2e::OutputFile& out : c->outputs) {
      if (out.name.empty()) continue;
      const std::string path = dir + "/" + std::string(out.name);
      switch (out.expect) {
        case Expect::kAbsent:
          EXPECT_FALSE(fs::exists(path)) << out.name;
          break;
        case Expect::kUnchanged:
          for (const aptconv_e2e::InputFile& f : c->files) {
            if (f.name == out.name && f.kind != Kind::kDirectory) {
              EXPECT_EQ(read(path), aptconv_e2e::contents(f, source_dir())) << out.name;
            }
          }
          break;
        case Expect::kConverted:
          expected.insert(std::string(out.name));
          for (const aptconv_e2e::InputFile& f : c->files) {
            // The expected bytes are worked out afresh from the input that the row names as the
            // source, not from the copy the program had at hand.
            if (f.name == out.from) {
              EXPECT_EQ(read(path),
                        aptconv_test::expected_apt(aptconv_e2e::contents(f, source_dir())))
                  << out.name;
            }
          }
          break;
      }
    }
    // Nothing else is left behind, WEEKLY.$$$ included.
    EXPECT_EQ(files_in(dir), expected);
  }
}

}  // namespace
