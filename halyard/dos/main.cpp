// HALYARD.EXE: loads the resident, or asks the loaded one to show its
// records or to unload.
#include "halyard/dos/options.h"
#include "halyard/dos/resident.h"
#include "host/dos/help.h"
#include "host/dos/runtime.h"
#include "host/text.h"

namespace {

using namespace halyard::dos_resident;

// What HALYARD /? prints.
constexpr char kHelp[] =
    "Usage: HALYARD [/STORE=N] [/PLAYED=N] [/TRACE] [/FAIL=NAME:N:STATUS]...\n"
    "       HALYARD STOP | SLOTS [/ALL | /JSON] | TRACE | PLAYED [/HEX]\n"
    "Loads the resident that keeps the macro store for KEYSTOW and KEYPLAY and\n"
    "does the file work of KEYSTOW and PBKCONV; load it before them. With a\n"
    "word: unloads it, or shows its macros, its calls or the macros run.\n"
    "/STORE=N  bytes for macro bodies (65535)  /PLAYED=N  bytes of runs kept (16384)\n"
    "/TRACE    records every call in HALYARD.TRC\n"
    "Exit status: 0 done, 1 not loaded (or could not load or unload), 2 usage.\n";
constexpr char kHelpPointer[] = "Type HALYARD /? for help.\n";
constexpr char kUnloaded[] = "Halyard unloaded.\n";
constexpr char kAlreadyLoaded[] = "Halyard is already loaded.\n";
constexpr char kNotLoaded[] = "Halyard is not loaded.\n";
constexpr char kNotThisOne[] = "The loaded resident does not answer HALYARD's commands.\n";

// Through DOS alone, as the resident prints: the transient keeps no host,
// whose file calls it would never make.
int say(std::string_view text, int status) {
  ConsoleSink out;
  out.write(text);
  return status;
}

// The views in the macro notation are written here, where a body fits in
// near memory whole, from what the loaded resident hands over.
int show(const ResidentBlock& resident, Command command) {
  StoreView view;
  if (ask(resident, Command::kView, &view) != 0) return say(kNotThisOne, 1);
  uint8_t scratch[kViewScratch];
  ConsoleSink out;
  switch (command) {
    case Command::kSlots:
    case Command::kSlotsAll:
      write_slots_text(
          out, StoreViewReader(view),
          command == Command::kSlotsAll ? halyard::SlotsShown::kAll : halyard::SlotsShown::kFilled,
          scratch);
      break;
    case Command::kSlotsJson:
      halyard::write_slots_json(out, StoreViewReader(view));
      break;
    default:
      PlayedRing(view.played)
          .print(out,
                 command == Command::kPlayedHex ? halyard::BodyForm::kHex
                                                : halyard::BodyForm::kNotation,
                 scratch);
      break;
  }
  return 0;
}

bool shown_here(Command command) {
  return command == Command::kSlots || command == Command::kSlotsAll ||
         command == Command::kSlotsJson || command == Command::kPlayed ||
         command == Command::kPlayedHex;
}

}  // namespace

int dos_main(host::Args args) {
  if (host::dos::help_asked(args)) return say(kHelp, 0);
  const Parsed parsed = parse_command_line(args);
  if (parsed.request == Request::kUsage) {
    host::Text<128> line;
    line << "HALYARD: " << parsed.complaint.view() << '\n' << kHelpPointer;
    return say(line.view(), 2);
  }
  const std::optional<ResidentBlock> resident = find_resident();
  if (parsed.request == Request::kLoad)
    return resident ? say(kAlreadyLoaded, 0) : load_image(parsed.config);
  if (!resident) return say(kNotLoaded, 1);
  if (!std::equal(std::begin(kCommandMark), std::end(kCommandMark), resident->mark))
    return say(kNotThisOne, 1);
  if (shown_here(parsed.command)) return show(*resident, parsed.command);
  const int status = ask(*resident, parsed.command);
  if (parsed.command == Command::kStop && status == 0) return say(kUnloaded, 0);
  return status;
}
