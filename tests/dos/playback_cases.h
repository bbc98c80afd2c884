// A macro that types a command line into the shell, loaded by KEYSTOW.EXE
// and played by KEYPLAY.EXE as the last command of a batch, for DOSBox and
// for a real DOS kernel: once the batch has ended, the shell runs what the
// macro typed. Each platform adds the line that leaves its session.
#pragma once

#include <string>

namespace dos_test {

inline constexpr char kTypedOutput[] = "typed by a macro\r\n";

inline std::string typing_macros(const std::string& leave_line) {
  return "!{AltR} <xRun and leave>\r\n"
         "ECHO typed by a macro>C:\\OUT.TXT{Return}\r\n" +
         leave_line +
         "{Return}\r\n"
         "*\r\n";
}

inline constexpr char kPlayingBatch[] =
    "HALYARD\r\n"
    "KEYSTOW\r\n"
    "KEYPLAY \"Run and leave\"\r\n";

}  // namespace dos_test
