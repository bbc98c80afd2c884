// Runs DOS programs under DOSBox for the tests: one headless session per
// suite runs a generated batch of cases, each in a directory of its own
// with its own redirected input and output, and its exit status written
// by an IF ERRORLEVEL ladder. The results are read back afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace dos_test {

struct Case {
  // Run from the case's directory: "PROBE ARGS A B". "{dir}" in it stands
  // for that directory as DOS names it ("C:\C001").
  std::string command;
  std::string input;                         // standard input, redirected from a file
  std::map<std::string, std::string> files;  // put in the case's directory first (8.3 names)
  std::vector<std::string> directories;      // made in the case's directory first
  // Last-write times set on this side, in seconds since 1970, by name.
  std::map<std::string, int64_t> stamps;
  bool console_input = false;  // standard input left at the console
  // The case's directory is a read-only drive of its own (a CD-ROM to DOS)
  // and the current one when the command runs: nothing in it can be written.
  bool read_only = false;
  // The command runs with a small disk of its own as the current drive: a
  // 160 KB floppy image that DOS fills up when written past its 159,744
  // free bytes. `disk_files` are copied onto it first; whatever it holds
  // afterwards is copied back to disk_dir().
  bool small_disk = false;
  std::map<std::string, std::string> disk_files;
};

struct Outcome {
  bool finished = false;
  int status = -1;
  std::string output;  // as written, CR LF line ends included
  // The output with every CR LF read as LF.
  std::string text() const;
};

// The DOS programs' directory (build-dos/bin), and that of the DOS test
// programs (build-dos/tests/bin).
std::string dos_bin_dir();
std::string dos_test_bin_dir();

// The memory DOSBox offers DOS beside conventional memory: none, extended
// memory through its driver (xms=true), or that and upper memory blocks
// (umb=true), as DOS 5 and later give with a memory manager; or a driver
// with no extended memory to give (a machine of 1 MB).
enum class Offered { kConventional, kExtended, kUpper, kNoFreeExtended };
inline const char* offered_name(Offered memory) {
  switch (memory) {
    case Offered::kConventional:
      return "conventional memory only";
    case Offered::kExtended:
      return "extended memory";
    case Offered::kUpper:
      return "upper memory";
    case Offered::kNoFreeExtended:
      return "no free extended memory";
  }
  return "";
}

class Suite {
 public:
  // `machine` is the machine DOSBox plays: "svga_s3", or "hercules" for a
  // monochrome text screen (mode 7).
  explicit Suite(int timeout_seconds = 60, std::string machine = "svga_s3");

  // Adds a case; its index names it in outcome() and dir().
  size_t add(Case c);
  size_t size() const { return cases_.size(); }
  // Runs every case in one DOSBox session. False, with `error` saying which
  // case never finished, when DOSBox failed or was stopped at its time-out.
  bool run(std::string& error);

  const Outcome& outcome(size_t index) const { return outcomes_.at(index); }
  // The case's directory as DOS names it.
  std::string dos_dir(size_t index) const;
  // The case's directory on this side (its files after the run).
  std::string dir(size_t index) const;
  // The files on a small-disk case's disk after the run, on this side.
  std::string disk_dir(size_t index) const;
  // The drive C: seen from this side, for files the cases share.
  std::string drive() const { return root_.path() + "/C"; }
  // Mounts a directory of this side as a read-only drive (a CD-ROM to DOS).
  struct Drive {
    char letter;
    std::string path;  // its directory on this side
  };
  Drive mount_read_only();
  void offer(Offered memory) { offered_ = memory; }
  // How long the DOSBox session took, in milliseconds.
  long elapsed_ms() const { return elapsed_ms_; }

 private:
  void write_batches() const;
  void write_config() const;
  void read_outcomes();
  char free_drive();
  char free_disk_drive();

  e2e::TempDir root_;
  int timeout_seconds_;
  std::string machine_;
  std::vector<Case> cases_;
  std::vector<Outcome> outcomes_;
  std::vector<std::string> mounts_;
  std::vector<char> drives_;    // each case's drive letter
  char next_drive_ = 'D';       // read-only drives, upwards
  char next_disk_drive_ = 'Y';  // small disks, downwards
  long elapsed_ms_ = 0;
  Offered offered_ = Offered::kExtended;
};

// A DOSBox session of its own whose start-up starts the batch file `batch`
// (a name on drive C) instead of calling it: once the batch has ended the
// shell reads the keyboard, so keys typed by its last program reach the
// shell. `drive` is drive C; the DOS programs are put on it first. The
// session ends when the shell leaves; status 124 means it never did.
e2e::RunResult start_batch(const std::string& drive, const std::string& batch,
                           int timeout_seconds = 30);

// The command that installs DOSBox, for messages when it is missing.
inline constexpr char kInstallDosbox[] = "sudo apt-get install dosbox";
// And mkfs.fat, which makes the small disks.
inline constexpr char kInstallDosfstools[] = "sudo apt-get install dosfstools";

}  // namespace dos_test
