// PBKCONV end to end, as tables that the POSIX and the DOS end-to-end tests
// both run. Without a resident nothing happens before the resident check,
// so no question is asked and no file is made. With one, each case starts
// a fresh resident (with its failure rule, if any), puts its files in a
// directory of its own and runs the program there once.
#pragma once

#include <array>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/pbkconv/messages.h"
#include "tests/support/e2e.h"
#include "tests/support/platform.h"

namespace pbkconv_e2e {

inline constexpr size_t kMaxArgs = 3;

struct Case {
  std::string_view name;
  size_t argc;
  std::array<std::string_view, kMaxArgs> args;
  std::string_view input;  // standard input
  int status;
  std::string_view out;  // "\n" for each line end
};

// The input file each case finds, and the output it must not leave.
inline constexpr std::string_view kInputFile = "IN.TXT";
inline constexpr std::string_view kInputText = "one\n";
inline constexpr std::string_view kOutputFile = "OUT.pbk";

inline std::vector<Case> without_resident() {
  using pbkconv_test::kNotLoaded;
  return {
      Case{"every argument", 3, {"IN.TXT", "OUT", "y"}, "", 1, kNotLoaded},
      Case{"no argument and answers waiting", 0, {}, "IN.TXT\nn\nOUT\n", 1, kNotLoaded},
  };
}

struct File {
  std::string name;
  std::string bytes;
};

struct ResidentCase {
  std::string name;
  std::vector<File> files = {};
  std::vector<std::string> args = {};
  std::string input = {};  // standard input, "\n" for each line end
  int status = 0;
  // Standard output, "\n" for each line end; unset where it is the POSIX
  // program's, checked by the other tests.
  std::optional<std::string> out = std::nullopt;
  std::vector<std::string> made = {};       // written by the run, compared byte for byte
  std::vector<std::string> absent = {};     // not there after the run
  std::vector<std::string> unchanged = {};  // of the case's files, as they were
  std::string fail = {};                    // a failure rule NAME:N:STATUS, if any
};

inline std::string example_phones() {
  std::ifstream in(e2e::source_path("examples/phones.txt"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The rule that makes the nth call of a service answer a status.
inline std::string fail_rule(protocol::Service service, int nth, uint16_t status) {
  return std::string(protocol::named_service(service)->name) + ":" + std::to_string(nth) + ":" +
         std::to_string(status);
}

// A conversion of two entries that fails at a call: what it prints after
// the conversion line, and whether the output file is kept.
inline ResidentCase failing(protocol::Service service, int nth, uint16_t status,
                            const std::string& out, bool kept) {
  const std::string rule = fail_rule(service, nth, status);
  ResidentCase c{.name = rule,
                 .files = {{"in.txt", "one\ntwo\n"}},
                 .args = {"in.txt", "out", "y"},
                 .status = 1,
                 .out = pbkconv_test::converting("in.txt", "out", 'y') + out,
                 .fail = rule};
  (kept ? c.made : c.absent).push_back("out.pbk");
  return c;
}

inline std::vector<ResidentCase> with_resident() {
  using namespace pbkconv_test;
  using protocol::kDiskFull;
  using protocol::kFileRead;
  using protocol::kFileWrite;
  using protocol::kWriteFault;
  const File two = {"in.txt", "one\ntwo\n"};
  return {
      {.name = "the whole dialogue through standard input",
       .files = {{"phones.txt", example_phones()}},
       .input = "phones.txt\nnbook\n",
       .made = {"book.pbk"}},
      {.name = "every argument",
       .files = {two},
       .args = {"in.txt", "out", "y"},
       .out = converting("in.txt", "out", 'y') + ".." + converted(2),
       .made = {"out.pbk"}},
      {.name = "an existing book overwritten",
       .files = {two, {"out.pbk", "earlier"}},
       .args = {"in.txt", "out", "y"},
       .input = "y",
       .out = kExists + converting("in.txt", "out", 'y') + ".." + converted(2),
       .made = {"out.pbk"}},
      {.name = "an existing book kept",
       .files = {two, {"out.pbk", "earlier"}},
       .args = {"in.txt", "out", "y"},
       .input = "n\n",
       .status = 1,
       .out = kExists + kAskOutput + kAskOutput,
       .unchanged = {"out.pbk"}},
      {.name = "a missing input file",
       .args = {"missing.txt", "out", "y"},
       .status = 1,
       .out = kInputError + kAskInput,
       .absent = {"out.pbk"}},
      {.name = "standard input ending at a question",
       .files = {two},
       .args = {"in.txt"},
       .input = "y",
       .status = 1,
       .out = kAskMode + kAskOutput,
       .absent = {"out.pbk"}},
      failing(kFileWrite, 2, kDiskFull, "." + failure(kDiskFull, kWriteFailed), false),
      failing(kFileWrite, 3, kWriteFault, ".." + failure(kWriteFault, kWriteFailed), true),
      failing(kFileWrite, 4, kWriteFault, ".." + failure(kWriteFault, kWriteFailed), true),
      failing(kFileWrite, 4, kDiskFull, ".." + failure(kDiskFull, kWriteFailed), false),
      failing(kFileRead, 5, kDiskFull, "." + failure(kDiskFull, kReadFailed), false),
      failing(kFileRead, 1, protocol::kReadFault, failure(protocol::kReadFault, kReadFailed), true),
      failing(protocol::kFileClose, 2, kDiskFull,
              ".." + converted(2) + failure(kDiskFull, kWriteFailed), false),
      failing(protocol::kFileSeek, 2, protocol::kGeneralFailure,
              ".." + failure(protocol::kGeneralFailure, kWriteFailed), true),
  };
}

}  // namespace pbkconv_e2e
