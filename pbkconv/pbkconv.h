// PBKCONV: converts a text file of phone-book entries into a phone-book
// file through the resident's file services.
#pragma once

#include <string>
#include <vector>

#include "binding/binding.h"
#include "host/posix/os.h"

namespace pbkconv {

// args: input file, output name without extension, mode answer, each
// optional from the right. Returns the exit status.
int run(binding::Binding& b, host::posix::Os& host, const std::vector<std::string>& args);

}  // namespace pbkconv
