// KEYSTOW [macrofilename]: loads a macro source file into the resident's
// macro store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "binding/binding.h"
#include "host/host.h"

namespace keystow {

// Exit statuses.
constexpr int kExitDone = 0;
constexpr int kExitNotLoaded = 1;  // also when the resident goes away during the run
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

// The file loaded: the name given, or MAIN, with ".ksm" appended.
constexpr std::string_view kDefaultName = "MAIN";
constexpr std::string_view kExtension = ".ksm";

constexpr uint16_t kFileNameSize = 57;
constexpr size_t kLongestArgument = 52;  // room for ".ksm" and the NUL

Workspace reserve_workspace(binding::Binding& b);

// Returns the exit status.
int run(binding::Binding& b, host::Host& host, host::Args args);

}  // namespace keystow
