// The converter's console texts, as tests expect them.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/status.h"

namespace pbkconv_test {

// These texts are matched exactly, so line ends and blanks count, such as the one before the line
// end in kInputError.
inline const std::string kAskInput = "Enter name of file to convert\n";
inline const std::string kAskMode = "Convert one line per entry? (y/n)\n";
inline const std::string kAskOutput = "Enter name (without extension) for converted file\n";
inline const std::string kExists = "Output file exists. Overwrite?(y/n)\n";
inline const std::string kInputError = "Error opening input file \n";
inline const std::string kOutputError = "Error opening output file\n";
inline const std::string kNotLoaded =
    "Halyard is not loaded in memory.\nPlease load Halyard and try again.\n";
// This is also the first line of kNotLoaded, so searching output for it finds either message.
inline const std::string kLost = "Halyard is not loaded in memory.\n";
// Unlike the texts above, this one and kWriteFailed carry no line end, because failure() adds it.
inline const std::string kReadFailed = "Error reading input file";
inline const std::string kWriteFailed = "Error writing to output file";

// Any mode other than 'y' gives the multi-line wording. The base name comes without its extension,
// which is added here.
inline std::string converting(const std::string& input, const std::string& base, char mode) {
  return "\n\nConverting Phone book " + input + " to " + base + ".pbk with " +
         (mode == 'y' ? "single line" : "multi-line") + " entries\n";
}

// The wording stays plural for a count of 1.
inline std::string converted(int count) {
  return "\nNumber of entries converted: " + std::to_string(count) + "\n";
}

// A failure line: the resident's text for a status that has one, two
// blanks, the message.
inline std::string failure(uint16_t status, const std::string& message) {
  return std::string(protocol::status_text(status)) + "  " + message + "\n";
}

}  // namespace pbkconv_test
