// KEYPLAY "description": runs the first stored macro whose description
// matches.
#pragma once

#include <cstdint>

#include "binding/binding.h"
#include "host/host.h"
#include "protocol/layout.h"

namespace keyplay {

// The program's buffers in its data segment: a description with its
// terminator, and the word the resident may fill.
struct Statics {
  uint8_t description[protocol::kDescriptionSize + 1];
  alignas(2) uint8_t key[2];
};
static_assert(sizeof(Statics) <= binding::kStaticRoom, "KEYPLAY's buffers fit below the stack");

// Exit statuses.
constexpr int kExitRan = 0;
constexpr int kExitNotLoaded = 1;  // also when the resident goes away during the run
constexpr int kExitUsage = 2;
constexpr int kExitNotFound = 3;

// Removes the characters of set from both ends of a terminated text, in
// place; a text made only of them stays as it was.
void TrimBlanks(char* text, const char* set);
// Equal when every character matches, 'A' to 'Z' counting as 'a' to 'z'.
bool equal_ignoring_case(const char* a, const char* b);

// Returns the exit status.
int run(binding::Binding& b, host::Host& host, host::Args args);

}  // namespace keyplay
