// HALYARD.EXE on DOS: the resident core behind a far-call entry, its store
// in far memory, its files through int 21h on the caller's behalf; and the
// transient side that finds a loaded copy and asks it to show or unload
// itself through its command entry. The two are separate links: the
// resident's image travels in HALYARD.EXE after the transient's load image,
// and the transient reads it in and calls its init to load.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "halyard/core/core.h"
#include "halyard/dos/views.h"
#include "host/host.h"

namespace halyard::dos_resident {

// The longest body that a second HALYARD shows in the notation, read whole
// onto its stack: as long as the loader's longest.
inline constexpr uint32_t kViewScratch = 8192;

struct Config {
  // Room for any one macro file KEYSTOW loads: its 16 KiB of text compile
  // to two bytes a typed character at most.
  uint32_t store_bytes = 32768;
  // The played ring keeps the most recent runs within this many bytes,
  // four a run besides its body: small by default, since it stays loaded.
  uint32_t played_bytes = 1024;
  bool trace = false;
  std::array<FailRule, 16> fails{};
  size_t fail_count = 0;
};

// What a second HALYARD is asked for. The loaded one answers kTrace and
// kStop itself, with the exit status; for the views of the store and of
// the played runs it hands over a StoreView (kView), which the second one
// shows.
enum class Command : uint16_t {
  kSlots = 1,
  kSlotsAll,
  kSlotsJson,
  kTrace,
  kPlayed,
  kPlayedHex,
  kStop,
  kView
};

// The block at byte 0 of one of the resident's paragraphs: the signature
// and the service entry, then what only another HALYARD reads.
struct [[gnu::packed]] ResidentBlock {
  uint8_t head;
  char tail[7];
  uint16_t entry_offset;
  uint16_t entry_segment;
  uint16_t command_offset;
  uint16_t command_segment;
  char mark[4];
};
inline constexpr char kCommandMark[4] = {'h', 'y', 'R', 's'};

// What precedes the resident's image in HALYARD.EXE, right after the bytes
// of the transient's MZ load image (cmake/dos/carry-image.sh writes it).
struct [[gnu::packed]] ImageHeader {
  char magic[4];
  // The bytes that follow: the code segment, then the data segment's
  // constants and data, laid out from paragraph 0 of the block.
  uint32_t image_bytes;
  // The block the image is read into: also its .bss and the loader's stack.
  uint16_t block_paragraphs;
  // The far entry of the init, at this offset of the block's paragraph.
  uint16_t init_offset;
  uint16_t reserved[2];
};
inline constexpr char kImageMagic[4] = {'h', 'y', 'I', 'm'};

// The loaded resident's block as a client's scan finds it: from the
// paragraph of this program's code segment down to paragraph 1.
std::optional<ResidentBlock> find_resident();

// The status of a load that finds no room to grow HALYARD.EXE's block into
// the resident's low home: the transient says so, with a message that need
// not stay in the resident's data.
inline constexpr int kNoLowRoom = 2;

// Stays resident and does not return; a status when it could not load.
// The image's side, run by its init.
int load(host::Host& host, const Config& config);

// The transient's side: reads the image from HALYARD.EXE and calls its
// init; a status when it could not load.
int load_image(const Config& config);

// Asks the loaded resident; its answer. A kView lands in *view.
int ask(const ResidentBlock& resident, Command command, StoreView* view = nullptr);

}  // namespace halyard::dos_resident
