// KEYPLAY: runs the first stored macro whose description matches.
#pragma once

#include <string>
#include <vector>

#include "binding/binding.h"
#include "host/posix/os.h"

namespace keyplay {

constexpr int kSlotCount = 30;
constexpr int kDescriptionBuffer = 41;

// Removes the characters of set from both ends of a terminated text, in
// place; a text made only of them stays as it was.
void TrimBlanks(char* text, const char* set);
// Equal when every character matches, 'A' to 'Z' counting as 'a' to 'z'.
bool equal_ignoring_case(const char* a, const char* b);

// args without the program name; returns the exit status.
int run(binding::Binding& b, host::posix::Os& host, const std::vector<std::string>& args);

}  // namespace keyplay
