// Names of parameterised cases from their phrases, so that a failing case
// says what it was about rather than its place in the table.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace e2e {

// "no such file" gives "NoSuchFile".
inline std::string test_name(std::string_view phrase) {
  std::string name;
  bool upper = true;
  for (char c : phrase) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// The name generator of a table whose cases carry a `what`.
inline constexpr auto kByWhat = [](const auto& info) { return test_name(info.param.what); };

}  // namespace e2e
