// KEYSTOW [macrofilename]: loads a macro source file into the resident's
// macro store.
#pragma once

#include <string>
#include <vector>

#include "binding/binding.h"
#include "host/posix/os.h"

namespace keystow {

// Exit statuses.
constexpr int kExitDone = 0;
constexpr int kExitNotLoaded = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotFound = 3;

// The static buffers that the program hands to the resident, laid out once
// in the data segment.
struct Workspace {
  uint16_t handle_block = 0;
  uint16_t file_name = 0;
  uint16_t source = 0;
  uint16_t output = 0;
  uint16_t description = 0;
  uint16_t blank_description = 0;
  uint16_t bytes_read = 0;
  uint16_t file_size = 0;
};

constexpr uint16_t kHandleBlockSize = 530;
constexpr uint16_t kFileNameSize = 57;
constexpr size_t kLongestArgument = 52;  // room for ".ksm" and the NUL

Workspace reserve_workspace(binding::Binding& b);

// args: the command-line arguments without the program name.
int run(binding::Binding& b, host::posix::Os& host, const std::vector<std::string>& args);

}  // namespace keystow
