// APTCONV.EXE under DOSBox on bad input: the fuzz target's seed corpus,
// whole and cut short at every place a record's reading can end, and
// answers at the prompt that no one should type. The corpus has no
// expectations, so each input also goes through the POSIX aptconv: the DOS
// program must end with the same message and status, and leave the same
// files, byte for byte. Then a disk that fills while WEEKLY.APT is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/aptconv/e2e_cases.h"
#include "tests/aptconv/weekly_bytes.h"
#include "tests/dos/suite_test.h"
#include "tests/support/e2e.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr char kCorpus[] = "fuzz/aptconv/corpus/fuzz_aptconv";
const std::string kEarlier = "an earlier conversion";

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file in dir by name, with its bytes.
Files files_in(const std::string& dir) {
  Files files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read(entry.path());
  return files;
}

// DOS text: each line of the typed input ends with CR LF.
std::string dos_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct Input {
  std::string name;
  Files files;           // in the directory before the run
  std::string args;      // APTCONV's command tail
  std::string typed;     // standard input, "\n" for each line end
  e2e::RunResult posix;  // what the POSIX aptconv did
  Files posix_after;     // and the files it left
  size_t index = 0;      // its case in the DOS suite
};

// Runs the POSIX aptconv on the input in a directory of its own.
void run_posix(Input& input) {
  e2e::TempDir dir;
  for (const auto& [name, bytes] : input.files) dir.write(name, bytes);
  std::vector<std::string> argv = {e2e::bin("aptconv")};
  if (!input.args.empty()) argv.push_back(input.args);
  e2e::RunOptions options;
  options.cwd = dir.path();
  options.input = input.typed;
  input.posix = e2e::run(argv, options);
  input.posix_after = files_in(dir.path());
}

// The places where the reading of a weekly file can end differently: the
// header, each record's start, its drop mark and its end.
std::vector<size_t> cuts(size_t size) {
  std::vector<size_t> at = {0, 1, 3, 4, 5};
  for (size_t place = 4; place < size; place += 56)
    for (size_t offset : {1, 47, 50, 51, 55, 56, 57})
      if (place + offset < size) at.push_back(place + offset);
  if (size > 0) at.push_back(size - 1);
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

std::vector<Input> corpus_inputs() {
  std::vector<fs::path> seeds;
  for (const auto& entry : fs::directory_iterator(e2e::source_path(kCorpus)))
    seeds.push_back(entry.path());
  std::sort(seeds.begin(), seeds.end());
  std::vector<Input> inputs;
  for (const fs::path& seed : seeds) {
    const std::string bytes = read(seed);
    const std::string name = seed.filename().string();
    inputs.push_back({name, {{"WEEKLY.DAT", bytes}}, "WEEKLY.DAT"});
    inputs.push_back({name + ", an earlier WEEKLY.APT",
                      {{"WEEKLY.DAT", bytes}, {"WEEKLY.APT", kEarlier}},
                      "WEEKLY.DAT"});
    for (size_t cut : cuts(bytes.size()))
      inputs.push_back({name + " cut to " + std::to_string(cut) + " bytes",
                        {{"WEEKLY.DAT", bytes.substr(0, cut)}, {"WEEKLY.APT", kEarlier}},
                        "WEEKLY.DAT"});
  }
  return inputs;
}

// Answers at the prompt, the file there to be found where one is named.
std::vector<Input> typed_inputs() {
  const Files weekly = {{"WEEKLY.DAT", aptconv_e2e::one_record()}};
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"a name of 300 characters", std::string(300, 'W') + "\n"},
      {"a name of 100 characters ending in the file's", std::string(90, 'X') + "\\WEEKLY.DAT\n"},
      {"a name without a line end", "WEEKLY.DAT"},
      {"two lines, the first one taken", "WEEKLY.DAT\nWEEKLY.DAT\n"},
      {"control characters", "\x01\x02\x1B[0m\n"},
      {"bytes above 127", "\xE9\xFF\x80.DAT\n"},
  };
  std::vector<Input> inputs;
  for (const auto& [name, typed] : answers) inputs.push_back({name, weekly, "", typed});
  return inputs;
}

class AptconvBadInputDos : public dos_test::SuiteTest<AptconvBadInputDos> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    inputs_ = corpus_inputs();
    for (Input& input : typed_inputs()) inputs_.push_back(std::move(input));
    for (Input& input : inputs_) {
      run_posix(input);
      dos_test::Case c;
      c.command = "APTCONV";
      if (!input.args.empty()) c.command += " " + input.args;
      c.files = input.files;
      c.input = dos_text(input.typed);
      input.index = suite_->add(c);
    }
    add_small_disk_cases();
    run_suite("APTCONV bad input");
  }

 protected:
  // The 300 KB file converted onto a 160 KB disk that holds an earlier
  // WEEKLY.APT, and a small file onto the same kind of disk.
  static void add_small_disk_cases() {
    dos_test::Case full;
    full.command = "APTCONV {dir}\\WEEKLY.DAT";
    full.files = {{"WEEKLY.DAT", aptconv_e2e::beyond_one_segment()}};
    full.small_disk = true;
    full.disk_files = {{"WEEKLY.APT", kEarlier}};
    full_disk_ = suite_->add(full);
    dos_test::Case fits = full;
    fits.files = {{"WEEKLY.DAT", aptconv_e2e::three_records_first_dropped()}};
    fitting_ = suite_->add(fits);
  }

  static inline std::vector<Input> inputs_;
  static inline size_t full_disk_ = 0;
  static inline size_t fitting_ = 0;
};

TEST_F(AptconvBadInputDos, EndsAsThePosixBuildDoes) {
  for (const Input& input : inputs_) {
    SCOPED_TRACE(input.name);
    ASSERT_EQ(input.posix.err, "");
    const dos_test::Outcome& o = suite_->outcome(input.index);
    EXPECT_EQ(o.status, input.posix.status);
    EXPECT_EQ(o.text(), input.posix.out);
    // WEEKLY.$$$ never stays behind, and WEEKLY.APT is the POSIX one.
    EXPECT_EQ(files_in(suite_->dir(input.index)), input.posix_after);
  }
}

// Every input ends with one of the documents' endings.
TEST_F(AptconvBadInputDos, EveryInputEndsWithAMessageAndAStatus) {
  const std::vector<std::string> endings = {
      std::string(aptconv_e2e::kDone), std::string(aptconv_e2e::kReadError),
      std::string(aptconv_e2e::kNotWeekly), std::string(aptconv_e2e::kNotFound)};
  for (const Input& input : inputs_) {
    SCOPED_TRACE(input.name);
    std::string out = suite_->outcome(input.index).text();
    if (out.starts_with(aptconv_e2e::kPrompt)) out.erase(0, aptconv_e2e::kPrompt.size());
    EXPECT_TRUE(std::find(endings.begin(), endings.end(), out) != endings.end()) << out;
    EXPECT_EQ(suite_->outcome(input.index).status, out == aptconv_e2e::kDone ? 0 : 1) << out;
  }
}

// A write that fills the disk is the POSIX build's ENOSPC on writing: the
// write error, and the earlier WEEKLY.APT as it was.
TEST_F(AptconvBadInputDos, AFullDiskKeepsTheEarlierWeeklyApt) {
  const dos_test::Outcome& o = suite_->outcome(full_disk_);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.text(), "Error in writing data to .APT file\n");
  EXPECT_EQ(files_in(suite_->disk_dir(full_disk_)), (Files{{"WEEKLY.APT", kEarlier}}));
}

TEST_F(AptconvBadInputDos, ASmallDiskTakesWhatFits) {
  const dos_test::Outcome& o = suite_->outcome(fitting_);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.text(), aptconv_e2e::kDone);
  const std::string apt = aptconv_test::expected_apt(aptconv_e2e::three_records_first_dropped());
  EXPECT_EQ(files_in(suite_->disk_dir(fitting_)), (Files{{"WEEKLY.APT", apt}}));
}

}  // namespace
