// The built keystow --check: what it prints, its exit statuses, and that it
// needs no resident and loads nothing into one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports.h"
#include "tests/support/e2e.h"

namespace keystow {
namespace {

// One mistake of each kind in two macros: no blank after '<', a misspelled key name in the body
// and an unknown name as the macro's key.
constexpr char kMistakes[] =
    "!a <Greeting>\r\n"
    "Hello {Retrun}\r\n"
    "*\r\n"
    "!{Enter} <-Enter>\r\n"
    "x\r\n"
    "*\r\n";

// Runs in the work directory, so files can be named without a path and the findings repeat that
// short name.
e2e::RunResult check(const e2e::TempDir& work, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {e2e::bin("keystow"), "--check"};
  argv.insert(argv.end(), args.begin(), args.end());
  // No resident there: the check needs none.
  return e2e::run(argv, {.cwd = work.path(), .env = {{"HALYARD_DIR", work.file("none")}}});
}

TEST(KeystowCheck, PrintsOneLinePerFindingAndExits1) {
  e2e::TempDir work;
  work.write("work.ksm", kMistakes);
  const e2e::RunResult r = check(work, {"work.ksm"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "work.ksm:1:5: warning: no blank after '<': the character after it is skipped, so the "
            "description is \"reeting\"\n"
            "work.ksm:2:7: warning: {Retrun} is no key name or keyword: it is typed literally; did "
            "you mean {Return}?\n"
            "work.ksm:4:2: warning: {Enter} names no key: the macro's key becomes '{'; did you "
            "mean {Return}?\n");
}

TEST(KeystowCheck, ACleanFileSaysNothingAndExits0) {
  e2e::TempDir work;
  work.write("clean", "!{F2} <-Greeting>\r\nHello, world{Return}\r\n*\r\n");
  const e2e::RunResult r = check(work, {"clean"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST(KeystowCheck, TheExampleFilesAreClean) {
  e2e::TempDir work;
  const e2e::RunResult r = check(work, {e2e::source_path("examples/MAIN.ksm")});
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(KeystowCheck, AFileLongerThanTheLoaderReadsSaysWhereItStops) {
  e2e::TempDir work;
  const std::string macro = "!a <-m>\r\nx\r\n*\r\n";
  work.write("long.ksm", macro + std::string(16384 + 1 - macro.size(), ' '));
  const e2e::RunResult r = check(work, {"long.ksm"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "long.ksm:4:16369: warning: the file is longer than 16384 bytes: the rest is "
            "not read\n");
}

// The file read is the one keystow would load, and every message names it.
struct NameCase {
  const char* name;  // of the case
  std::vector<std::string> args;
  std::vector<std::string> files;  // each holds kMistakes
  int status;
  std::string read;  // the name the warnings start with, or "" when none is read
  std::string out;   // when nothing is read
  std::string err;
};

class KeystowCheckNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeystowCheckNames, ReadTheFileAsKeystowNamesIt) {
  const NameCase& c = GetParam();
  e2e::TempDir work;
  for (const std::string& file : c.files) work.write(file, kMistakes);
  const e2e::RunResult r = check(work, c.args);
  EXPECT_EQ(r.status, c.status);
  if (c.read.empty()) {
    EXPECT_EQ(r.out, c.out);
  } else {
    EXPECT_EQ(r.out.rfind(c.read + ":1:5: warning: ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\n" + c.read + ":4:2: warning: "), std::string::npos) << r.out;
  }
  EXPECT_EQ(r.err, c.err);
}

const NameCase kNameCases[] = {
    {"NameWithoutExtension", {"notes"}, {"notes.ksm", "notes"}, 1, "notes.ksm", "", ""},
    {"NoNameIsMain", {}, {"MAIN.ksm"}, 1, "MAIN.ksm", "", ""},
    {"FullNameWhenKeystowsIsNotThere",
     {"notes.ksm"},
     {"notes.ksm"},
     1,
     "notes.ksm",
     "",
     "keystow: note: notes.ksm.ksm is not there; checked notes.ksm as named, which keystow "
     "notes.ksm would not load\n"},
    {"NeitherIsThere",
     {"notes"},
     {},
     3,
     "",
     "keystow: cannot read notes.ksm: No such file or directory\n",
     ""},
    {"TwoNamesAreUsage",
     {"a", "b"},
     {"a.ksm"},
     2,
     "",
     "Usage: keystow --check [macrofilename]\n",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Names, KeystowCheckNames, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeystowCheck, AFileThatCannotBeReadExits3) {
  e2e::TempDir work;
  EXPECT_EQ(check(work, {"missing.ksm"}).status, 3);
  // A directory exists under this name but can't be read as a file, and it ends like a missing
  // one.
  EXPECT_EQ(check(work, {"."}).status, 3);
}

// The file has findings but also two complete macros, so a check that loaded them would leave
// bodies in the slots.
TEST(KeystowCheck, LoadsNothingIntoARunningResident) {
  e2e::PrivateResident resident;
  e2e::TempDir work;
  work.write("work.ksm", kMistakes);
  const e2e::RunResult r =
      resident.run({e2e::bin("keystow"), "--check", "work.ksm"}, {.cwd = work.path()});
  EXPECT_EQ(r.status, 1);
  testing::StoreReport store;
  // Asserted, because the checks below read what the parser put into the report.
  ASSERT_TRUE(testing::parse_slots_json(resident.halyard({"slots", "--json"}).out, store));
  EXPECT_EQ(store.file, "");
  for (const testing::SlotReport& slot : store.slots) EXPECT_TRUE(slot.body.empty());
}

}  // namespace
}  // namespace keystow
