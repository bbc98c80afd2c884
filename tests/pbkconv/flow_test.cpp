// The converter's run: arguments, questions and their order, the output
// file's creation, and the ways out before the conversion.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "binding/posix/local_link.h"
#include "host/posix/fake_host.h"
#include "host/posix/fake_os.h"
#include "host/posix/posix_host.h"
#include "pbkconv/converter.h"
#include "pbkconv/layout.h"
#include "pbkconv/pbkconv.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/pbkconv/messages.h"
#include "tests/pbkconv/rig.h"
#include "tests/support/e2e.h"

namespace {

using namespace pbkconv_test;
using Args = std::vector<std::string>;

using protocol::kFileClose;
using protocol::kFileCreateNew;
using protocol::kFileDelete;
using protocol::kFileOpen;

// The fixture's input has three lines and no ---- separator, so mode y makes three entries of it
// and mode n a single one. The run prints one dot per entry, which is why the tests pair "..."
// with converted(3) and "." with converted(1).
class Flow : public ::testing::Test {
 protected:
  void SetUp() override { rig.put("in.txt", "one\ntwo\nthree\n"); }
  Rig rig;
};

TEST_F(Flow, WithoutArgumentsAsksForInputModeAndOutputInThatOrder) {
  // The mode is taken as a single character without a line end, so the next answer follows it
  // directly: "yout" is the answer y and then the output name out.
  ASSERT_EQ(rig.run({}, "in.txt\nyout\n"), 0);
  EXPECT_EQ(rig.out(), kAskInput + kAskMode + kAskOutput + converting("in.txt", "out", 'y') +
                           "..." + converted(3));
  EXPECT_TRUE(is_sound(rig.checked()));
}

TEST_F(Flow, WithTwoArgumentsAsksOnlyForTheMode) {
  ASSERT_EQ(rig.run({"in.txt", "out"}, "n"), 0);
  EXPECT_EQ(rig.out(), kAskMode + converting("in.txt", "out", 'n') + "." + converted(1));
}

TEST_F(Flow, AsksForTheModeBeforeCreatingTheOutput) {
  // Both names come as arguments and the input is empty, so the run ends with status 1 at the mode
  // question. Had the output been created before that question, the file and the recorded call
  // would both show it.
  EXPECT_EQ(rig.run({"in.txt", "out"}, ""), 1);
  EXPECT_EQ(rig.out(), kAskMode);
  EXPECT_FALSE(rig.exists("out.pbk"));
  EXPECT_TRUE(rig.calls(kFileCreateNew).empty());
}

struct ModeCase {
  std::string third;
  // Whether the question still comes in spite of the third argument.
  bool asked;
  char mode;
  const char* what;
};

class ModeArgument : public Flow, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeArgument, CountsOnlyALowerCaseFirstCharacter) {
  const ModeCase& c = GetParam();
  // The typed n is consumed only when the question comes. After an argument such as "yes" it stays
  // unread, so a needless question would turn the expected three entries into one. The fourth
  // argument must change nothing.
  ASSERT_EQ(rig.run({"in.txt", "out", c.third, "ignored"}, "n"), 0);
  EXPECT_EQ(rig.out(), (c.asked ? kAskMode : "") + converting("in.txt", "out", c.mode) +
                           (c.mode == 'y' ? "..." : ".") + converted(c.mode == 'y' ? 3 : 1))
      << c.third;
}

INSTANTIATE_TEST_SUITE_P(Answers, ModeArgument,
                         ::testing::Values(ModeCase{"y", false, 'y', "y"},
                                           ModeCase{"yes", false, 'y', "yes by its first"},
                                           ModeCase{"n", false, 'n', "n"},
                                           ModeCase{"no", false, 'n', "no by its first"},
                                           ModeCase{"Y", true, 'n', "upper case Y is asked"},
                                           ModeCase{"N", true, 'n', "upper case N is asked"},
                                           ModeCase{"x", true, 'n', "another letter is asked"},
                                           ModeCase{"", true, 'n', "an empty one is asked"}),
                         e2e::kByWhat);

TEST_F(Flow, RepeatsTheModeQuestionUntilYOrN) {
  // Five characters answer five questions: Y, the carriage return, the blank and x are refused one
  // by one, and y is taken. No character is skipped as white space.
  ASSERT_EQ(rig.run({"in.txt", "out"}, "Y\r xy"), 0);
  EXPECT_EQ(rig.out(), kAskMode + kAskMode + kAskMode + kAskMode + kAskMode +
                           converting("in.txt", "out", 'y') + "..." + converted(3));
}

TEST_F(Flow, AsksForTheInputAgainAfterAnEmptyLineOrAFailedOpen) {
  // The argument fails with a message and leads to the first question. The empty line only repeats
  // the question, "not/there" brings the message and the question again, and in.txt opens.
  ASSERT_EQ(rig.run({"missing.txt"}, "\nnot/there\nin.txt\nyout\n"), 0);
  EXPECT_EQ(rig.out(), kInputError + kAskInput + kAskInput + kInputError + kAskInput + kAskMode +
                           kAskOutput + converting("in.txt", "out", 'y') + "..." + converted(3));
}

TEST_F(Flow, AppendsTheExtensionAlways) {
  ASSERT_EQ(rig.run({"in.txt", "list.txt", "y"}), 0);
  // The name already has an extension and still gets another one: list.txt becomes list.txt.pbk,
  // not list.pbk.
  EXPECT_TRUE(rig.exists("list.txt.pbk"));
  EXPECT_NE(rig.out().find(" to list.txt.pbk with "), std::string::npos);
}

// Typed names are C strings: a zero byte ends them, so a line that starts
// with one counts as empty.
TEST_F(Flow, ATypedNameEndsAtItsFirstZeroByte) {
  // The length is passed because the constructor would otherwise stop at the first zero byte. The
  // lines read as in.txt, then the mode y, then an empty output name (the zero byte before "out"),
  // then out. The empty one accounts for the second output question.
  const std::string input("in.txt\0junk\ny\0out\nout\0more\n", 27);
  ASSERT_EQ(rig.run({}, input), 0) << rig.out();
  EXPECT_EQ(rig.out(), kAskInput + kAskMode + kAskOutput + kAskOutput +
                           converting("in.txt", "out", 'y') + "..." + converted(3));
  ASSERT_EQ(rig.calls(kFileOpen).size(), 1u);
  // args[2] holds the length of the name: 6 for in.txt, and 7 below for out.pbk with its
  // extension. Neither the zero byte nor the text behind it is counted.
  EXPECT_EQ(rig.calls(kFileOpen)[0].args[2], 6);
  ASSERT_EQ(rig.calls(kFileCreateNew).size(), 1u);
  EXPECT_EQ(rig.calls(kFileCreateNew)[0].args[2], 7);
  EXPECT_TRUE(rig.exists("out.pbk"));
}

TEST_F(Flow, ATypedInputNameStartingWithAZeroByteIsAskedForAgainSilently) {
  // All 20 bytes count, the leading zero byte included; without the length the string would be
  // empty.
  const std::string input(
      "\0in.txt\nin.txt\ny"
      "out\n",
      20);
  ASSERT_EQ(rig.run({}, input), 0) << rig.out();
  EXPECT_EQ(rig.out(), kAskInput + kAskInput + kAskMode + kAskOutput +
                           converting("in.txt", "out", 'y') + "..." + converted(3));
  // The single open is the one for in.txt: the name that starts with a zero byte is turned down
  // before any open, so no error message appears either.
  EXPECT_EQ(rig.calls(kFileOpen).size(), 1u);
}

TEST_F(Flow, AsksForTheOutputAgainAfterAnEmptyNameSilently) {
  // The empty argument leads to the first question and the empty line to the second, both without
  // an error message.
  ASSERT_EQ(rig.run({"in.txt", "", "y"}, "\nout\n"), 0);
  EXPECT_EQ(rig.out(),
            kAskOutput + kAskOutput + converting("in.txt", "out", 'y') + "..." + converted(3));
}

TEST_F(Flow, AsksForTheOutputAgainWhenItCannotBeCreated) {
  // The rig has no directory named "no", so creating no/dir.pbk fails. Unlike an empty name this
  // prints the error before the question.
  ASSERT_EQ(rig.run({"in.txt", "no/dir", "y"}, "out\n"), 0);
  EXPECT_EQ(rig.out(),
            kOutputError + kAskOutput + converting("in.txt", "out", 'y') + "..." + converted(3));
}

TEST_F(Flow, RefusedOverwriteAsksForAnotherNameAndLeavesTheFile) {
  rig.put("out.pbk", "earlier");
  // "nother" is the answer n to the overwrite question, directly followed by the new name other.
  ASSERT_EQ(rig.run({"in.txt", "out", "y"}, "nother\n"), 0);
  EXPECT_EQ(rig.out(),
            kExists + kAskOutput + converting("in.txt", "other", 'y') + "..." + converted(3));
  EXPECT_EQ(rig.get("out.pbk"), "earlier");
  EXPECT_TRUE(rig.exists("other.pbk"));
}

TEST_F(Flow, OverwriteWritesFromTheStartAndCutsTheOldTail) {
  // The old file must be longer than the new one, or a tail left behind would not show: 9000 bytes
  // against 8010 + 3 * 72 = 8226.
  rig.put("out.pbk", std::string(9000, 'E'));
  // The overwrite question takes only a lower case y or n, as the mode question does: x and Y
  // repeat it, and the final y accepts.
  ASSERT_EQ(rig.run({"in.txt", "out", "y"}, "xYy"), 0);
  EXPECT_EQ(rig.out(),
            kExists + kExists + kExists + converting("in.txt", "out", 'y') + "..." + converted(3));
  const std::string file = rig.get("out.pbk");
  ASSERT_EQ(file.size(), 8010u + 3 * 72);
  EXPECT_EQ(word(file, 8), 0x4003);
  EXPECT_TRUE(is_sound(rig.checked()));
}

// Whatever the old file held, after y the file is what a fresh conversion
// of the same input writes, byte for byte and in length.
struct OverwriteCase {
  const char* what;
  std::string earlier;  // the input of the conversion that made the old file
  std::string now;
};

class Overwrite : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(Overwrite, LeavesExactlyAFreshConversion) {
  const OverwriteCase& c = GetParam();
  // The reference is made in a rig of its own, where no out.pbk exists beforehand, so nothing of
  // an old file can reach it.
  Rig fresh;
  ASSERT_EQ(fresh.convert(c.now), 0) << c.what;
  Rig rig;
  ASSERT_EQ(rig.convert(c.earlier), 0) << c.what;
  rig.put("in.txt", c.now);
  // The y among the arguments is the mode; the typed y agrees to overwrite the file that the first
  // conversion left.
  ASSERT_EQ(rig.run({"in.txt", "out", "y"}, "y"), 0) << c.what;
  EXPECT_EQ(rig.get("out.pbk"), fresh.get("out.pbk")) << c.what;
}

// The cases cover a book that shrinks, one that shrinks to no entry, one that grows and one that
// stays the same. Old bytes could survive at the end of the file or inside it, and comparing the
// whole contents catches both.
INSTANTIATE_TEST_SUITE_P(
    Books, Overwrite,
    ::testing::Values(OverwriteCase{"one entry over three", "Ann\nBo\nCy 555 0101\n", "Dee\n"},
                      OverwriteCase{"no entry over one of six blocks", std::string(400, 'x') + "\n",
                                    ""},
                      OverwriteCase{"a longer book over a shorter one", "Ann\n", "Bo\nCy\nDee\n"},
                      OverwriteCase{"the same book again", "Ann\nBo\n", "Ann\nBo\n"}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

TEST(FlowReopen, AFailedReopenAsksForAnotherName) {
  Rig rig({{kFileOpen, 2, protocol::kAccessDenied}});  // the first open is the input's
  rig.put("in.txt", "one\n");
  rig.put("out.pbk", "earlier");
  // The typed y agrees to the overwrite, and an existing file is then opened rather than created.
  // That second open is the one made to fail, so the error is printed and the next typed name,
  // other, is used.
  ASSERT_EQ(rig.run({"in.txt", "out", "y"}, "yother\n"), 0);
  EXPECT_EQ(rig.out(), kExists + kOutputError + kAskOutput + converting("in.txt", "other", 'y') +
                           "." + converted(1));
}

// Standard input that ends where an answer is awaited ends the run.
struct EndCase {
  const char* what;
  Args args;
  std::string input;
  std::string out;
  // Expected file closes: 0 where no input could be opened, 1 once in.txt was. No case gets as far
  // as opening an output, so the one close is the input's.
  int closes;
};

class ConsoleEnds : public Flow, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ConsoleEnds, EndsWithStatus1AndTheFilesClosed) {
  const EndCase& c = GetParam();
  // The earlier file makes the overwrite question come up for the name out. It also shows that an
  // ended run neither deletes nor changes what was there.
  rig.put("out.pbk", "earlier");
  EXPECT_EQ(rig.run(c.args, c.input), 1) << c.what;
  EXPECT_EQ(rig.out(), c.out) << c.what;
  EXPECT_EQ(static_cast<int>(rig.calls(kFileClose).size()), c.closes) << c.what;
  EXPECT_TRUE(rig.calls(kFileDelete).empty());
  EXPECT_EQ(rig.get("out.pbk"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Questions, ConsoleEnds,
    ::testing::Values(
        EndCase{"input name", {}, "", kAskInput, 0},
        EndCase{
            "input name after a failed one", {}, "nope\n", kAskInput + kInputError + kAskInput, 0},
        EndCase{"mode", {"in.txt"}, "", kAskMode, 1},
        EndCase{"output name", {"in.txt"}, "y", kAskMode + kAskOutput, 1},
        EndCase{"overwrite", {"in.txt", "out", "y"}, "", kExists, 1},
        EndCase{"output name after a refused overwrite",
                {"in.txt", "out", "y"},
                "n",
                kExists + kAskOutput,
                1}),
    [](const auto& info) { return e2e::test_name(info.param.what); });

// Directories of 250 characters below the rig's directory, made through
// descriptors since the whole path may pass the host's limit.
struct DeepDir {
  // fd is the innermost directory reached so far. Each level is made and opened relative to it,
  // then replaces it, so no call sees more than one name of 250 characters. path collects the same
  // names, each with a slash, relative to the top directory.
  DeepDir(const std::string& top, int depth) : fd(::open(top.c_str(), O_RDONLY | O_DIRECTORY)) {
    for (int i = 0; i < depth; ++i) {
      const std::string name(250, static_cast<char>('a' + i));
      ::mkdirat(fd, name.c_str(), 0700);
      const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = inner;
      path += name + "/";
    }
  }
  // Only the innermost descriptor is still open here; the constructor closed the outer ones on its
  // way down.
  ~DeepDir() { ::close(fd); }
  void put(const std::string& name, const std::string& contents) const {
    const int f = ::openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    EXPECT_EQ(::write(f, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(f);
  }
  std::string get(const std::string& name) const {
    const int f = ::openat(fd, name.c_str(), O_RDONLY);
    std::string contents;
    char buffer[4096];
    // A file that could not be opened skips the loop and gives an empty string, which the size
    // check of the caller then reports.
    for (ssize_t n; f >= 0 && (n = ::read(f, buffer, sizeof buffer)) > 0;)
      contents.append(buffer, n);
    if (f >= 0) ::close(f);
    return contents;
  }
  int fd;
  std::string path;
};

TEST(LongNames, NamesUpToTheHostsPathLengthAreTaken) {
  Rig rig;
  const DeepDir deep(rig.dir(), 16);  // 16 * 251 characters
  // The directories take 16 * 251 = 4016 characters, leaving 79 for the input name and 75 for the
  // output name. With ".pbk" the output also reaches 79, so both whole paths are exactly 4095
  // long, while each single name stays below the file system's limit of 255.
  const std::string in_name(4095 - deep.path.size(), 'i');
  const std::string out_name(4091 - deep.path.size(), 'o');
  deep.put(in_name, "one\n");
  ASSERT_EQ(rig.run({deep.path + in_name, deep.path + out_name, "y"}), 0) << rig.out();
  const std::string file = deep.get(out_name + ".pbk");
  // One entry of one block: 8010 + 72.
  EXPECT_EQ(file.size(), 8082u);
  ASSERT_EQ(rig.calls(kFileOpen).size(), 1u);
  EXPECT_EQ(rig.calls(kFileOpen)[0].args[2], 4095);
  EXPECT_EQ(rig.calls(kFileCreateNew)[0].args[2], 4095);
}

TEST(LongNames, ALongerNameFailsAsAnOpenDoes) {
  Rig rig;
  rig.put("in.txt", "one\n");
  // Both names are over the limit already as arguments. Each fails with the message an
  // unsuccessful open or creation gives, and the typed names then replace them.
  ASSERT_EQ(rig.run({std::string(4097, 'i'), std::string(4097, 'o'), "y"}, "in.txt\nout\n"), 0);
  EXPECT_EQ(rig.out(), kInputError + kAskInput + kOutputError + kAskOutput +
                           converting("in.txt", "out", 'y') + "." + converted(1));
  // The only calls are those for in.txt and out.pbk: the long names are refused before a file
  // service is called.
  EXPECT_EQ(rig.calls(kFileOpen).size(), 1u);
  EXPECT_EQ(rig.calls(kFileCreateNew).size(), 1u);
}

// A typed line is kept up to one byte more than a name may have; the rest
// of it is read and dropped, never taken as the next answer.
TEST(LongNames, ALongerTypedNameIsRefusedAndTheRestOfItsLineDropped) {
  Rig rig;
  rig.put("in.txt", "one\n");
  // The end of each long line is itself a usable name. Were the rest of the line left unread, it
  // would be taken as the next answer, and the questions and the number of calls would no longer
  // match.
  const std::string in_line = std::string(4097, 'i') + "in.txt";
  const std::string out_line = std::string(4097, 'o') + "out";
  ASSERT_EQ(rig.run({}, in_line + "\nin.txt\ny" + out_line + "\nout\n"), 0);
  EXPECT_EQ(rig.out(), kAskInput + kInputError + kAskInput + kAskMode + kAskOutput + kOutputError +
                           kAskOutput + converting("in.txt", "out", 'y') + "." + converted(1));
  EXPECT_EQ(rig.calls(kFileOpen).size(), 1u);
  EXPECT_EQ(rig.calls(kFileCreateNew).size(), 1u);
}

// A console that types `length` zero bytes (as /dev/zero gives) before its
// script, noting the most heap in use while it does.
class ZeroLineHost final : public host::posix::PosixHost {
 public:
  ZeroLineHost(size_t length, std::string script)
      : PosixHost(os_), os_(host::posix::system_os()), left_(length) {
    os_.set_input(std::move(script));
    // Taken after the script is stored, so that the growth measured later leaves out the script's
    // own memory.
    base_ = in_use();
  }
  // Zero bytes are handed out until left_ is used up; from then on the reads go to the script. A
  // read that reaches the end of the zeros returns fewer bytes than asked for and does not mix in
  // the script.
  host::Result<size_t> console_read(void* bytes, size_t count) override {
    if (left_ == 0) return PosixHost::console_read(bytes, count);
    const size_t n = std::min(count, left_);
    std::memset(bytes, 0, n);
    left_ -= n;
    // Measuring on every read would be slow, so it is done when the zeros left are a multiple of
    // 65536. Zero is such a multiple, so the moment the last one is handed out is always measured.
    if (left_ % (1 << 16) == 0) peak_ = std::max(peak_, in_use() - base_);
    return {n, {}};
  }
  const std::string& output() const { return os_.output(); }
  int64_t peak_growth() const { return peak_; }

 private:
  // Small blocks and the large ones that are mapped on their own.
  static int64_t in_use() {
    // uordblks alone would miss a large buffer, since glibc maps big blocks separately and counts
    // them in hblkhd. The 2 in mallinfo2 matters too: its fields are size_t, where those of
    // mallinfo are int.
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
  }
  host::posix::FakeOs os_;
  size_t left_;
  int64_t base_ = 0;
  int64_t peak_ = 0;
};

TEST(LongNames, ATypedLineOfAnyLengthTakesNoMemory) {
  Rig rig;
  rig.put("in.txt", "one\n");
  constexpr size_t kLength = 16u << 20;
  // The script's first line end closes the line of zeros; the real answers follow it.
  ZeroLineHost console(kLength, "\nin.txt\nyout\n");
  binding::Binding& b = rig.open_binding();
  EXPECT_EQ(pbkconv::run(b, console, {}), 0);
  // A line of zero bytes is an empty name: the question comes again.
  EXPECT_EQ(console.output(), kAskInput + kAskInput + kAskMode + kAskOutput +
                                  converting("in.txt", "out", 'y') + "." + converted(1));
  // The line is 16 MiB long and the growth must stay below 1 MiB, so keeping even a sixteenth of
  // the line fails the test.
  EXPECT_LT(console.peak_growth(), int64_t{1} << 20);
}

TEST(ResidentCheck, WithoutTheResidentSaysSoAndAsksNothing) {
  binding::LocalLink link;  // a memory without the signature
  int calls = 0;
  link.set_dispatcher([&](binding::Registers&, uint8_t*) { ++calls; });
  binding::Binding b(link);
  host::FakeHost console;
  console.set_input("in.txt\nyout\n");
  // The arguments and the typed input would be enough for a whole run, so the check for the
  // resident is the only thing that can stop it. The counter shows that no service was called
  // before.
  const char* args[] = {"in.txt", "out", "y"};
  EXPECT_EQ(pbkconv::run(b, console, args), 1);
  EXPECT_EQ(console.output(), kNotLoaded);
  EXPECT_EQ(calls, 0);
}

// The data segment has too little room left: the statics or the work area.
TEST(WorkArea, WithoutRoomEndsWithTheMemoryMessage) {
  for (uint16_t taken : {uint16_t{20000}, uint16_t{60000}}) {
    Rig rig;
    rig.put("in.txt", "one\n");
    binding::Binding& b = rig.open_binding();
    b.reserve(taken);
    host::FakeHost console;
    const char* args[] = {"in.txt", "out", "y"};
    EXPECT_EQ(pbkconv::run(b, console, args), 1);
    EXPECT_EQ(console.output(), "Error: Insufficient memory!\n");
    // The run ends before any file service is called, although all three arguments are there and
    // in.txt exists.
    EXPECT_TRUE(rig.calls().empty());
  }
}

// Room for the statics and the work area to the byte, then two bytes less
// (the segment hands out even offsets).
TEST(WorkArea, FitsInExactlyItsRoom) {
  // Bytes the Converter reserves when constructed. They are measured rather than written down, so
  // the test follows a change of the statics.
  uint32_t statics = 0;
  {
    Rig rig;
    binding::Binding& b = rig.open_binding();
    // Reserving nothing gives the present end of the reserved part without moving it, so two such
    // calls around the constructor yield the size.
    const uint32_t before = b.reserve(0);
    host::FakeHost console;
    pbkconv::Converter probe(b, console);
    statics = b.reserve(0) - before;
  }
  for (uint32_t short_by : {0u, 2u}) {
    Rig rig;
    rig.put("in.txt", "one\n");
    binding::Binding& b = rig.open_binding();
    const uint32_t room = binding::Binding::kStackLimit - b.reserve(0);
    // This leaves statics + kWorkAreaSize - short_by bytes free. With 0 the run must fit to the
    // last byte and succeed; with 2 it must fail with the message.
    b.reserve(static_cast<uint16_t>(room - statics - pbkconv::kWorkAreaSize + short_by));
    host::FakeHost console;
    const char* args[] = {"in.txt", "out", "y"};
    EXPECT_EQ(pbkconv::run(b, console, args), short_by == 0 ? 0 : 1);
    EXPECT_EQ(console.output() == "Error: Insufficient memory!\n", short_by != 0);
  }
}

}  // namespace
