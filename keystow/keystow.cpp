#include "keystow/keystow.h"

#include <algorithm>
#include <string_view>

#include "binding/block.h"
#include "binding/macro_services.h"
#include "host/platform.h"
#include "keystow/macro_file.h"
#include "keystow/statement_compiler.h"
#include "protocol/layout.h"
#include "protocol/status.h"

namespace keystow {
namespace {

constexpr std::string_view kNotLoaded = "Halyard must be loaded.\n";
constexpr std::string_view kUsage = "Usage: KEYSTOW [macrofilename]\n";
constexpr std::string_view kLoading = "Loading macros; Please Wait.\n";
constexpr std::string_view kNotFound = "Macro file not found.\n";
constexpr std::string_view kDone = "Done.\n";

constexpr std::string_view kDefaultFile = "MAIN.ksm";
// The name of the loaded file is kept in the store like a macro body, under this slot number.
constexpr auto kFileNameSlot = static_cast<uint16_t>(protocol::kFileNameSlot);
constexpr uint16_t kOriginStart = 0;
constexpr uint16_t kOriginEnd = 2;

// An offset and a length in the data segment; the length leaves out the closing NUL. bare is 1 for
// a name without drive or directory and is handed on to FileOpen and FileCreate.
struct FileName {
  uint16_t pointer = 0;
  uint16_t length = 0;
  uint16_t bare = 1;
};

// The view points into the segment itself, so it changes when the buffer is written again.
std::string_view text_at(binding::Binding& b, uint16_t pointer, uint16_t length) {
  return {reinterpret_cast<const char*>(b.segment().at(pointer)), length};
}

// The name as typed (or MAIN) with ".ksm" appended, in the zeroed buffer.
FileName build_file_name(binding::Binding& b, const Workspace& ws, std::string_view base) {
  binding::Segment& s = b.segment();
  // Zeroing all 57 bytes supplies the closing NUL: the longest base, 52 characters, plus 4 for the
  // extension leaves one byte. The copy below checks no length, so run must have refused longer
  // names.
  binding::BlockFill(s, 0, ws.file_name, kFileNameSize);
  char* name = reinterpret_cast<char*>(s.at(ws.file_name));
  std::copy(kExtension.begin(), kExtension.end(), std::copy(base.begin(), base.end(), name));
  FileName file{ws.file_name, static_cast<uint16_t>(base.size() + kExtension.size()), 1};
  // A drive or a directory makes a path; on POSIX '/' separates directories too.
  const std::string_view text = text_at(b, file.pointer, file.length);
  if (text.find(':') != std::string_view::npos ||
      text.find_first_of(host::kNameSeparators) != std::string_view::npos)
    file.bare = 0;
  return file;
}

// The comparison is exact, case included: no argument and a typed MAIN both match, while main
// gives main.ksm and does not.
bool is_default_name(binding::Binding& b, const FileName& file) {
  return text_at(b, file.pointer, file.length) == kDefaultFile;
}

// The size as the resident reports it, kept within the source buffer.
uint16_t source_size(binding::Binding& b, const Workspace& ws) {
  const binding::Segment& s = b.segment();
  // The low word comes first: words 0x0000 and 0x0001 make 65536. A value with the top bit set
  // turns negative and is clamped to 0.
  const auto size = static_cast<int32_t>(s.word(ws.file_size) |
                                         static_cast<uint32_t>(s.word(ws.file_size + 2)) << 16);
  return static_cast<uint16_t>(std::clamp<int32_t>(size, 0, kSourceSize));
}

int compile_file(binding::Binding& b, host::Host& host, const Workspace& ws) {
  // The count that FileRead stored decides how much text there is, not the size that was asked
  // for. The limit keeps the compiler inside the source buffer.
  const size_t read = std::min<size_t>(b.segment().word(ws.bytes_read), kSourceSize);
  const MacroAreas areas{ws.description, CompilerAreas{ws.output, ws.blank_description}};
  return compile_macro_source(b, host, areas, SourceText{b.segment().at(ws.source), read});
}

int load_open_file(binding::Binding& b, host::Host& host, const Workspace& ws,
                   const FileName& file) {
  host::write_text(host, kLoading);
  // The size is found by seeking to the end and asking for the position, so the second seek must
  // bring the file back to its start before the read.
  binding::FileSeek(b, ws.handle_block, kOriginEnd, 0);
  binding::FileTell(b, ws.handle_block, ws.file_size);
  const uint16_t size = source_size(b, ws);
  binding::FileSeek(b, ws.handle_block, kOriginStart, 0);
  binding::FileRead(b, ws.handle_block, binding::far(b, ws.source), size, ws.bytes_read);
  const int filled = compile_file(b, host, ws);
  binding::FileClose(b, ws.handle_block);
  binding::MacroSetBody(b, kFileNameSlot, file.pointer, file.length);
  binding::MacroLoadNotice(b);
  return filled;
}

void create_default_file(binding::Binding& b, const Workspace& ws, const FileName& file) {
  binding::FileCreate(b, ws.handle_block, file.pointer, file.length, file.bare, 0);
  binding::MacroLoadNotice(b);
  binding::MacroSetBody(b, kFileNameSlot, file.pointer, file.length);
}

// Clears the slots from filled to the last, so that no macro of an earlier load stays behind: with
// 3 filled, clearing starts at slot 3. The blank field is filled here because the compiler was
// given the same area to use.
void empty_unfilled_slots(binding::Binding& b, const Workspace& ws, int filled) {
  binding::BlockFill(b.segment(), ' ', ws.blank_description, protocol::kDescriptionSize);
  for (int slot = filled; slot < protocol::kSlotCount; ++slot) {
    binding::MacroSetDescription(b, static_cast<uint16_t>(slot), ws.blank_description,
                                 protocol::kNoKey);
    binding::MacroSetBody(b, static_cast<uint16_t>(slot), 0, 0);
  }
}

// Everything between ClientEnter and ClientLeave.
int load(binding::Binding& b, host::Host& host, const Workspace& ws, std::string_view base) {
  const FileName file = build_file_name(b, ws, base);
  // Stays 0 when a default file is created, which makes the call at the end empty every slot.
  int filled = 0;
  const uint16_t opened =
      binding::FileOpen(b, ws.handle_block, file.pointer, file.length, file.bare, 0);
  if (opened == protocol::kOk) {
    filled = load_open_file(b, host, ws, file);
  } else if (b.resident_lost()) {
    // Tested before the file status is interpreted, so a lost resident is not reported as a
    // missing file. run prints the message for this status.
    return kExitNotLoaded;
  } else if (is_default_name(b, file) && opened == protocol::kFileNotFound) {
    // Only a default file that is missing is made; one that is there but
    // could not be opened is left as it is, never emptied.
    create_default_file(b, ws, file);
  } else {
    host::write_text(host, kNotFound);
    return kExitNotFound;
  }
  empty_unfilled_slots(b, ws, filled);
  return kExitDone;
}

}  // namespace

Workspace reserve_workspace(binding::Binding& b) {
  const uint16_t base = b.reserve(sizeof(Statics));
  Workspace ws;
  ws.handle_block = binding::near_at(base, offsetof(Statics, handle_block));
  ws.file_name = binding::near_at(base, offsetof(Statics, file_name));
  ws.source = binding::near_at(base, offsetof(Statics, source));
  ws.output = binding::near_at(base, offsetof(Statics, output));
  ws.description = binding::near_at(base, offsetof(Statics, description));
  ws.blank_description = binding::near_at(base, offsetof(Statics, blank_description));
  ws.bytes_read = binding::near_at(base, offsetof(Statics, bytes_read));
  ws.file_size = binding::near_at(base, offsetof(Statics, file_size));
  return ws;
}

int run(binding::Binding& b, host::Host& host, host::Args args) {
  const Workspace ws = reserve_workspace(b);
  // The resident is looked for before the arguments are.
  if (b.ResidentFind() == 0) {
    host::write_text(host, kNotLoaded);
    return kExitNotLoaded;
  }
  // Checked before ClientEnter, so this return has nothing to undo; the length check further down
  // comes after it and has to call ClientLeave itself.
  if (args.size() > 1) {
    host::write_text(host, kUsage);
    return kExitUsage;
  }
  binding::ClientEnter(b);
  const std::string_view base = args.empty() ? kDefaultName : std::string_view(args[0]);
  if (base.size() > kLongestArgument) {
    binding::ClientLeave(b);
    host::write_text(host, kUsage);
    return kExitUsage;
  }
  int status = load(b, host, ws, base);
  binding::ClientLeave(b);
  // A resident gone during the run leaves the store unknown: no "Done.".
  if (status == kExitDone && b.resident_lost()) status = kExitNotLoaded;
  // Covers both a resident lost in load and one noticed just above. kExitNotFound needs no message
  // here, since load has already written it.
  if (status == kExitNotLoaded) host::write_text(host, kNotLoaded);
  if (status == kExitDone) host::write_text(host, kDone);
  return status;
}

}  // namespace keystow
