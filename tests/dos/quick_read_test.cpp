// FileRead under DOSBox when the resident answers reads of bytes it has
// read ahead at its entry, beside the full path: one table of reads of one
// file (bad pointers, a read across the end of the buffer, a read after
// another client's call, a read at the end of the file, a read of nothing)
// made through RAWCALL.EXE of a resident that answers them at the entry, of
// one whose trace sends every call down the full path, and of one with a
// --fail rule on FileRead. Every answer is what the file and the rules make
// of it, the same from all three but for the rule's read, and the trace
// shows every read.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/dos/suite_test.h"

namespace {

// Longer than two of the resident's buffers, and no byte's sum the same as
// its neighbour's.
std::string file_bytes() {
  std::string bytes(1100, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + i / 256);
  return bytes;
}

// The steps, as RAWCALL READS takes them. After two reads (the first fills
// the buffer, the second comes from it), the four bad pointers, a read, the
// same read by another client and one after it; from the start again, a read
// that leaves 4 bytes in the buffer and one of them onto a later part of
// themselves; a read that fills the buffer anew, one that leaves a byte in
// it, one across its end, one from the new buffer, one longer than the rest
// of the file, one at its end; from the start, a read of nothing and two
// small ones; last, one by a new program run in the same PSP.
const std::vector<std::string> kSteps = {"1",   "1", "B",   "S", "C", "H",   "1", "O",
                                         "1",   "Z", "508", "V", "1", "510", "5", "1",
                                         "600", "1", "Z",   "0", "1", "2",   "M"};
// The bytes that RAWCALL READS V reads.
constexpr size_t kOntoBlockEnd = 4;

constexpr char kFile[] = "Q.DAT";
constexpr int kFailingRead = 15;  // the read from the new buffer
constexpr int kFailStatus = protocol::kAccessDenied;

// What RAWCALL READS prints for the steps, of a resident whose --fail rule
// answers the `failing`th FileRead (0: none) with `fail_status`.
std::string expected(int failing, int fail_status) {
  const std::string bytes = file_bytes();
  std::string text = "open=0\n";
  size_t at = 0;
  int read = 0;
  for (const std::string& step : kSteps) {
    text += step + '=';
    if (step == "Z") {
      at = 0;
      text += "0\n";
      continue;
    }
    const bool bad = step == "B" || step == "S" || step == "C" || step == "H";
    // Each read counts for the rule, the other client's too.
    if (++read == failing) {
      // Nothing is read, but the count word says so where it can be written.
      text += std::to_string(fail_status) + (step == "C" ? " -\n" : " 0\n");
      continue;
    }
    if (bad) {
      text += std::to_string(protocol::kBadPointer) + " -\n";
      continue;
    }
    if (step == "O" || step == "M") {
      // Not that client's file: nothing is read.
      text += std::to_string(protocol::kInvalidHandle) + " -\n";
      continue;
    }
    const size_t wanted = step == "V" ? kOntoBlockEnd : std::stoul(step);
    const size_t got = std::min(wanted, bytes.size() - at);
    unsigned sum = 0;
    for (size_t i = 0; i < got; ++i) sum += static_cast<uint8_t>(bytes[at + i]);
    at += got;
    text += "0 " + std::to_string(got) + ' ' + std::to_string(sum & 0xFFFF) + '\n';
  }
  // The client that opened the file has gone with its mark.
  return text + "close=" + std::to_string(protocol::kInvalidHandle) + '\n';
}

std::string reads_command() {
  std::string command = std::string("RAWCALL READS ") + kFile;
  for (const std::string& step : kSteps) command += ' ' + step;
  return command;
}

struct Resident {
  const char* label;
  std::string load;
  int failing;  // the read that the --fail rule answers, or 0
  bool traced;
};

const std::vector<Resident>& residents() {
  static const std::vector<Resident> list = {
      {"AtTheEntry", "HALYARD", 0, false},
      {"TracedFullPath", "HALYARD /TRACE", 0, true},
      {"FailRuleOnFileRead",
       "HALYARD /FAIL=FileRead:" + std::to_string(kFailingRead) + ':' + std::to_string(kFailStatus),
       kFailingRead, false},
  };
  return list;
}

class DosQuickRead : public dos_test::SuiteTest<DosQuickRead> {
 public:
  static void SetUpTestSuite() {
    new_suite();
    for (const Resident& r : residents()) {
      loads_.push_back(suite_->add({r.load}));
      reads_.push_back(suite_->add({reads_command(), "", {{kFile, file_bytes()}}}));
      if (r.traced) trace_ = suite_->add({"HALYARD TRACE"});
      stops_.push_back(suite_->add({"HALYARD STOP"}));
    }
    run_suite("FileRead suite");
  }

 protected:
  static inline std::vector<size_t> loads_, reads_, stops_;
  static inline size_t trace_ = 0;
};

TEST_F(DosQuickRead, EveryReadAnswersWhatTheFileAndTheRulesMakeOfIt) {
  for (size_t i = 0; i < residents().size(); ++i) {
    const Resident& r = residents()[i];
    SCOPED_TRACE(r.label);
    EXPECT_EQ(suite_->outcome(loads_[i]).text(), "Halyard loaded.\n");
    EXPECT_EQ(suite_->outcome(reads_[i]).status, 0);
    EXPECT_EQ(suite_->outcome(reads_[i]).text(), expected(r.failing, kFailStatus));
    EXPECT_EQ(suite_->outcome(stops_[i]).text(), "Halyard unloaded.\n");
  }
}

// With the trace on, no read passes the trace by: one line each.
TEST_F(DosQuickRead, TraceRecordsEveryRead) {
  const auto reads = static_cast<size_t>(
      std::count_if(kSteps.begin(), kSteps.end(), [](const std::string& s) { return s != "Z"; }));
  std::istringstream trace(suite_->outcome(trace_).text());
  size_t lines = 0;
  for (std::string line; std::getline(trace, line);)
    if (line.rfind(std::to_string(protocol::kFileRead) + " FileRead ", 0) == 0) ++lines;
  EXPECT_EQ(lines, reads);
}

}  // namespace
