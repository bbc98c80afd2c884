// Runs DOS programs on a real DOS kernel for the tests: a FreeDOS boot
// floppy booted headless under QEMU, whose AUTOEXEC.BAT is a generated
// batch of commands run from a FAT hard disk (drive C) that holds the DOS
// programs. Each command's output and exit status go to files on the disk,
// read back once QEMU has ended.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace dos_test {

struct FreedosOutcome {
  bool finished = false;
  int status = -1;
  std::string output;  // CR LF line ends read as LF
};

class FreedosSession {
 public:
  explicit FreedosSession(int timeout_seconds = 60);

  // A command run from C:\ with its output redirected; its index names it.
  size_t add(const std::string& command);
  // A line of the batch as it is, nothing redirected.
  void add_line(const std::string& line) { batch_.push_back(line); }
  // A file put on drive C (an 8.3 name, "\" between folders) before the boot.
  void put(const std::string& name, const std::string& bytes);
  // CONFIG.SYS in place of the floppy's own.
  void set_config(const std::string& text) { config_ = text; }
  // A blank floppy, write-protected, as drive B.
  void add_protected_floppy() { protected_floppy_ = true; }
  // The batch ends without ending QEMU: what is typed into the shell
  // afterwards must end it (through DOSINFO QUIT 0).
  void leave_to_shell() { leave_to_shell_ = true; }

  // Boots and runs the batch. False, with `error` saying why, when QEMU
  // could not run, or did not end through DOSINFO QUIT before its time-out.
  bool run(std::string& error);

  const FreedosOutcome& outcome(size_t index) const { return outcomes_.at(index); }
  // A file of drive C after the run ("" when missing).
  std::string read(const std::string& name) const;
  long elapsed_ms() const { return elapsed_ms_; }

 private:
  std::string staged(const std::string& name) const;

  e2e::TempDir root_;
  int timeout_seconds_;
  std::vector<std::string> batch_;
  size_t commands_ = 0;
  std::vector<FreedosOutcome> outcomes_;
  std::string config_;
  bool protected_floppy_ = false;
  bool leave_to_shell_ = false;
  long elapsed_ms_ = 0;
};

inline constexpr char kInstallFreedos[] = "sudo apt-get install qemu-system-x86 mtools";

// Why the FreeDOS tests cannot run here ("" when they can).
std::string missing_freedos();

}  // namespace dos_test
