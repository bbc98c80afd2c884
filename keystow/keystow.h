// KEYSTOW [macrofilename]: loads a macro source file into the resident's
// macro store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "binding/binding.h"
#include "host/host.h"
#include "keystow/source_text.h"
#include "keystow/statement_compiler.h"
#include "protocol/layout.h"

namespace keystow {

// Exit statuses.
constexpr int kExitDone = 0;
constexpr int kExitNotLoaded = 1;  // also when the resident goes away during the run
constexpr int kExitUsage = 2;
constexpr int kExitNotFound = 3;

constexpr uint16_t kFileNameSize = 57;

// The program's buffers in its data segment, one set laid out once; each
// starts at an even offset, as the resident's words want.
struct Statics {
  uint8_t handle_block[protocol::kHandleBlockSize];
  alignas(2) uint8_t file_name[kFileNameSize];
  alignas(2) uint8_t source[kSourceSize];
  uint8_t output[kOutputSize];
  uint8_t description[protocol::kDescriptionSize];
  uint8_t blank_description[protocol::kDescriptionSize];
  uint8_t bytes_read[2];
  uint8_t file_size[4];
};
static_assert(sizeof(Statics) <= binding::kStaticRoom, "KEYSTOW's buffers fit below the stack");

// Near pointers of the buffers that the program hands to the resident.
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

constexpr size_t kLongestArgument = 52;  // room for ".ksm" and the NUL

Workspace reserve_workspace(binding::Binding& b);

// Returns the exit status.
int run(binding::Binding& b, host::Host& host, host::Args args);

}  // namespace keystow
