// PBKCONV: converts a text file of phone-book entries into a phone-book
// file through the resident's file services.
#pragma once

#include "binding/binding.h"
#include "host/host.h"

namespace pbkconv {

inline constexpr int kExitConverted = 0;
// Every other end: the resident missing or lost, no memory, the console's
// end at a question, a failed read or write.
inline constexpr int kExitFailed = 1;

// args: input file, output name without extension, mode answer, each
// optional from the right. Returns the exit status.
int run(binding::Binding& b, host::Host& host, host::Args args);

}  // namespace pbkconv
