// HALYARD.EXE's own side: finding the loaded resident and asking it, and
// loading it from the image that travels in HALYARD.EXE after the load
// image DOS gives this program.
#include <algorithm>

#include "halyard/dos/resident.h"
#include "host/dos/dos.h"
#include "host/dos/stack_args.h"
#include "protocol/layout.h"

extern "C" {
// command_call.S
HALYARD_STACK_ARGS uint32_t halyard_call_command(uint32_t offset, uint32_t segment,
                                                 uint32_t command, uint32_t buffer);
}

namespace halyard::dos_resident {

namespace {

constexpr uint32_t kEnvironmentMost = 0x8000;
constexpr uint16_t kMzPage = 512;
constexpr char kNoMemory[] = "Not enough memory to load Halyard.\n";
constexpr char kCannotRead[] = "Cannot read HALYARD.EXE.\n";

int fail(std::string_view message) {
  ConsoleSink out;
  out.write(message);
  return 1;
}

// This program's full name, which DOS 3 and later put after the
// environment's strings and a word; empty when it is not there.
bool own_path(char (&path)[128]) {
  const dos::FarBlock psp{dos::psp_segment(), 0x100};
  uint16_t segment = 0;
  dos::far_get(psp, dos::kPspEnvironmentAt, &segment, sizeof segment);
  if (segment == 0) return false;
  const dos::FarBlock environment{segment, kEnvironmentMost};
  uint32_t at = 0;
  for (char pair[2] = {1, 1}; pair[0] != '\0' || pair[1] != '\0'; ++at) {
    if (at + sizeof pair > kEnvironmentMost) return false;
    dos::far_get(environment, at, pair, sizeof pair);
  }
  at += 1 + sizeof(uint16_t);
  for (char& c : path) {
    if (at >= kEnvironmentMost) return false;
    dos::far_get(environment, at++, &c, 1);
    if (c == '\0') return path[0] != '\0';
  }
  return false;
}

class File {
 public:
  explicit File(const char* name) {
    dos::Regs r;
    r.ax = 0x3D00;
    r.dx = dos::offset_of(name);
    r = dos::call(r);
    if (!r.carry) handle_ = r.ax;
  }
  ~File() { close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open() const { return handle_ != kNone; }
  void close() {
    if (!open()) return;
    dos::Regs r;
    r.ax = 0x3E00;
    r.bx = handle_;
    (void)dos::call(r);  // opened for reading: nothing to lose
    handle_ = kNone;
  }
  bool seek(uint32_t offset) {
    dos::Regs r;
    r.ax = 0x4200;
    r.bx = handle_;
    r.cx = static_cast<uint16_t>(offset >> 16);
    r.dx = static_cast<uint16_t>(offset);
    return !dos::call(r).carry;
  }
  // Exactly `count` bytes to segment:offset.
  bool read(uint16_t segment, uint16_t offset, uint16_t count) {
    dos::Regs r;
    r.ax = 0x3F00;
    r.bx = handle_;
    r.cx = count;
    r.dx = offset;
    r.ds = segment;
    r = dos::call(r);
    return !r.carry && r.ax == count;
  }

 private:
  static constexpr uint16_t kNone = 0xFFFF;
  uint16_t handle_ = kNone;
};

// Where the image's header lies: after the bytes of the MZ load image.
bool image_offset(File& file, uint32_t& offset) {
  uint16_t mz[3] = {};
  if (!file.read(dos::data_segment(), dos::offset_of(mz), sizeof mz)) return false;
  const uint32_t pages = mz[2];
  const uint16_t last = mz[1];
  if (pages == 0) return false;
  offset = pages * kMzPage - (last != 0 ? kMzPage - last : 0);
  return true;
}

bool read_header(File& file, ImageHeader& header) {
  uint32_t offset = 0;
  if (!image_offset(file, offset) || !file.seek(offset) ||
      !file.read(dos::data_segment(), dos::offset_of(&header), sizeof header))
    return false;
  const uint32_t block_bytes = uint32_t{header.block_paragraphs} * protocol::kParagraph;
  return std::equal(std::begin(kImageMagic), std::end(kImageMagic), header.magic) &&
         header.image_bytes != 0 && header.image_bytes <= block_bytes &&
         header.init_offset < header.image_bytes;
}

bool read_image(File& file, uint16_t segment, uint32_t bytes) {
  while (bytes != 0) {
    const auto piece = static_cast<uint16_t>(std::min(bytes, dos::kFarPiece));
    if (!file.read(segment, 0, piece)) return false;
    segment = static_cast<uint16_t>(segment + piece / protocol::kParagraph);
    bytes -= piece;
  }
  return true;
}

// The image's block goes to the top of free memory, so that a low load
// can grow this program's own block, right below, into the resident's home.
uint16_t allocate_at_top(uint16_t paragraphs) {
  dos::Regs r;
  r.ax = 0x5800;
  const uint16_t strategy = dos::call(r).ax;
  r = dos::Regs{};
  r.ax = 0x5801;
  r.bx = dos::kLastFit;
  (void)dos::call(r);  // refused, the block comes first-fit: a low load then finds less room
  r = dos::Regs{};
  r.ax = 0x4800;
  r.bx = paragraphs;
  const dos::Regs allocated = dos::call(r);
  r = dos::Regs{};
  r.ax = 0x5801;
  r.bx = strategy;
  (void)dos::call(r);  // the strategy DOS gave
  return allocated.carry ? 0 : allocated.ax;
}

void free_block(uint16_t segment) {
  dos::Regs r;
  r.ax = 0x4900;
  r.es = segment;
  (void)dos::call(r);  // a block this run allocated
}

}  // namespace

std::optional<ResidentBlock> find_resident() {
  for (uint16_t paragraph = dos::code_segment(); paragraph >= 1; --paragraph) {
    const dos::FarBlock here{paragraph, protocol::kParagraph * 2};
    uint8_t bytes[8];
    dos::far_get(here, 0, bytes, sizeof bytes);
    if (bytes[0] != protocol::kSignatureHead ||
        !std::equal(bytes + 1, bytes + 8, std::begin(protocol::kSignatureTail)))
      continue;
    ResidentBlock block;
    dos::far_get(here, 0, &block, sizeof block);
    return block;
  }
  return std::nullopt;
}

int ask(const ResidentBlock& resident, Command command, StoreView* view) {
  return static_cast<int>(halyard_call_command(resident.command_offset, resident.command_segment,
                                               static_cast<uint16_t>(command),
                                               view != nullptr ? dos::offset_of(view) : 0));
}

int load_image(const Config& config) {
  char path[128] = {};
  if (!own_path(path)) return fail(kCannotRead);
  File file(path);
  ImageHeader header{};
  if (!file.open() || !read_header(file, header)) return fail(kCannotRead);
  const uint16_t block = allocate_at_top(header.block_paragraphs);
  if (block == 0) return fail(kNoMemory);
  if (!read_image(file, block, header.image_bytes)) {
    free_block(block);
    return fail(kCannotRead);
  }
  file.close();
  // The image puts its own critical-error handler in place: this one's code
  // is about to be overwritten by a low load.
  dos::restore_critical_error_handler();
  const auto status = static_cast<int>(
      halyard_call_command(header.init_offset, block, dos::psp_segment(), dos::offset_of(&config)));
  free_block(block);
  return status == kNoLowRoom ? fail(kNoMemory) : status;
}

}  // namespace halyard::dos_resident
