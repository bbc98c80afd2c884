// The converter's console texts, as tests expect them.
#pragma once

#include <string>

namespace pbkconv_test {

inline const std::string kAskInput = "Enter name of file to convert\n";
inline const std::string kAskMode = "Convert one line per entry? (y/n)\n";
inline const std::string kAskOutput = "Enter name (without extension) for converted file\n";
inline const std::string kExists = "Output file exists. Overwrite?(y/n)\n";
inline const std::string kInputError = "Error opening input file \n";
inline const std::string kOutputError = "Error opening output file\n";
inline const std::string kNotLoaded =
    "Halyard is not loaded in memory.\nPlease load Halyard and try again.\n";

inline std::string converting(const std::string& input, const std::string& base, char mode) {
  return "\n\nConverting Phone book " + input + " to " + base + ".pbk with " +
         (mode == 'y' ? "single line" : "multi-line") + " entries\n";
}

inline std::string converted(int count) {
  return "\nNumber of entries converted: " + std::to_string(count) + "\n";
}

}  // namespace pbkconv_test
