#include "halyard/dos/resident.h"

#include <algorithm>
#include <cstddef>

#include "halyard/core/options.h"
#include "halyard/dos/dos_files.h"
#include "halyard/dos/far_memory.h"
#include "halyard/dos/keyboard.h"
#include "halyard/dos/logs.h"
#include "halyard/dos/quick_read.h"
#include "halyard/dos/terminal.h"
#include "halyard/dos/views.h"
#include "host/dos/stack_args.h"
#include "host/dos/xms.h"
#include "host/text.h"
#include "protocol/layout.h"

extern "C" {
// entry.S
extern uint16_t halyard_own_data;
void halyard_service_entry();
void halyard_command_entry();
// dos.ld: the resident keeps its data segment up to here, its own stack
// included; the stack above, on which the image's init runs, is a loader's
// only. The constructors, which the init runs.
extern char __bss_end[];
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
// stay.S: where the resident's code ends, and the move of code and data to
// their final home that ends the program.
void halyard_resident_end();
[[noreturn]] HALYARD_STACK_ARGS void halyard_stay(uint32_t code, uint32_t code_bytes, uint32_t data,
                                                  uint32_t data_bytes, uint32_t kept);
}

namespace halyard::dos_resident {

// Read by the scans of other programs only: external, so that no store
// into it is dropped.
alignas(16) ResidentBlock resident_block;

namespace {

constexpr uint16_t kConventionalEnd = 0xA000;
constexpr uint16_t kHandleCountAt = 0x32;
constexpr uint16_t kHandleTableAt = 0x34;
constexpr uint8_t kNoFile = 0xFF;
constexpr uint32_t kPspSize = 0x100;
constexpr size_t kMaxClients = 4;
constexpr char kTraceName[] = "HALYARD.TRC";

struct DosClient {
  bool used = false;
  uint16_t psp = 0;
  uint32_t mark = 0;
  Client client;
};

PlacedArena store_arena;
PlacedArena saved_arena;
MacroStore store{store_arena};
MacroStore saved{saved_arena};
FileWork work;
DosFiles files{work};
TraceFile trace;
PlayedRing played;
DosLog service_log{work, trace, played};
std::optional<ResidentCore> core;
std::array<FailRule, 16> fails;
std::array<DosClient, kMaxClients> clients;
uint32_t next_mark = 0;
DosClient* last_client = nullptr;
// No trace and no --fail rule: a call may skip the core's books.
bool quick_calls = false;
// The clients changed since the entry's fast path was told of them.
bool quick_stale = true;
uint16_t own_psp = 0;
dos::FarBlock played_block{};
// Loaded high: the upper block that holds the code and data, and the stub
// after the PSP that holds the signature block. Both 0 when loaded low.
uint16_t high_block = 0;
uint16_t stub_segment = 0;

dos::FarBlock code_block() {
  return dos::FarBlock{dos::code_segment(), protocol::kSegmentSize};
}

template <class T>
void put_in_code(T& object, const T& value) {
  dos::far_put(code_block(), dos::offset_of(&object), &value, sizeof value);
}

uint16_t near_offset(void (*function)()) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(function));
}

void free_block(uint16_t segment) {
  if (segment == 0) return;
  dos::Regs r;
  r.ax = 0x4900;
  r.es = segment;
  dos::call(r);
}

// Each program run is one client; a run that ended without a word leaves
// its entry until its PSP serves the next run or the table fills.
DosClient& client_for(uint16_t psp) {
  const dos::FarBlock block{psp, kPspSize};
  uint32_t mark = 0;
  dos::far_read_checked(psp, kClientMarkAt, &mark, sizeof mark);
  // A run makes many calls in a row: the last caller first.
  if (last_client != nullptr && last_client->used && last_client->psp == psp &&
      last_client->mark == mark)
    return *last_client;
  quick_stale = true;
  for (DosClient& c : clients)
    if (c.used && c.psp == psp && c.mark == mark) return *(last_client = &c);
  DosClient* free = nullptr;
  for (DosClient& c : clients) {
    if (c.used && c.psp == psp) {
      core->release(c.client);
      c.used = false;
    }
    if (!c.used && free == nullptr) free = &c;
  }
  if (free == nullptr) {
    free =
        &*std::min_element(clients.begin(), clients.end(),
                           [](const DosClient& a, const DosClient& b) { return a.mark < b.mark; });
    core->release(free->client);
  }
  if (++next_mark == 0) ++next_mark;
  *free = DosClient{true, psp, next_mark, core->open_client()};
  dos::far_put(block, kClientMarkAt, &next_mark, sizeof next_mark);
  last_client = free;
  return *free;
}

// DOS runs one program at a time: a holder of the store other than the
// caller has ended without leaving it, and gives it back as it found it.
void release_others(const DosClient& caller) {
  quick_stale = true;
  for (DosClient& c : clients) {
    if (!c.used || &c == &caller) continue;
    core->release(c.client);
    c.used = false;
  }
}

void put_text(host::Host& host, std::string_view text) {
  (void)host.console_write(text.data(), text.size());
}

// DOS's choice of block for the allocations while it lives, with its upper
// memory linked to the chain; DOS's own choice and link are put back
// afterwards.
class Placement {
 public:
  explicit Placement(uint16_t placement) {
    dos::Regs r;
    r.ax = 0x5800;
    strategy_ = dos::call(r).ax;
    r = dos::Regs{};
    r.ax = 0x5802;
    r = dos::call(r);
    linked_ = !r.carry && static_cast<uint8_t>(r.ax) != 0;
    // A DOS without upper memory refuses the link, and the high-first
    // choice then falls back on conventional memory.
    set_link(true);
    set_strategy(placement);
  }
  ~Placement() {
    set_strategy(strategy_);
    set_link(linked_);
  }
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

 private:
  static void set_strategy(uint16_t strategy) {
    dos::Regs r;
    r.ax = 0x5801;
    r.bx = strategy;
    (void)dos::call(r);  // a strategy DOS refuses leaves its own
  }
  static void set_link(bool linked) {
    dos::Regs r;
    r.ax = 0x5803;
    r.bx = linked ? 1 : 0;
    (void)dos::call(r);  // refused where there is no upper memory
  }

  uint16_t strategy_ = 0;
  bool linked_ = false;
};

// Extended memory for `bytes`, with the spare byte that odd moves need;
// an empty place where there is none.
ArenaPlace extended_place(uint32_t bytes) {
  constexpr uint32_t kKilobyte = 1024;
  const uint32_t kilobytes = (bytes + 1 + kKilobyte - 1) / kKilobyte;
  if (kilobytes > 0xFFFF) return {};
  const uint16_t handle = dos::xms::allocate(static_cast<uint16_t>(kilobytes));
  return handle == 0 ? ArenaPlace{} : ArenaPlace{0, handle, bytes};
}

void release(const ArenaPlace& place) {
  free_block(place.segment);
  dos::xms::release(place.handle);
}

bool allocate(host::Host& host, uint32_t size, dos::FarBlock& block) {
  host::Result<host::Block> r = host.allocate(size);
  if (!r.ok()) return false;
  block = dos::FarBlock{static_cast<uint16_t>(r.value.id), size};
  return true;
}

// The roll-back copy takes memory only while a holder holds the store, and
// only as much as the bodies then stored. Its block is the resident's, not
// the running client's, whose blocks DOS frees when it ends.
class CopyRoom final : public RollBackRoom {
 public:
  bool reserve(uint32_t bytes) override {
    saved_arena = PlacedArena();
    if (bytes == 0) return true;
    if (const ArenaPlace place = extended_place(bytes); place.handle != 0) {
      saved_arena = PlacedArena(place);
      return true;
    }
    const uint32_t paragraphs = (bytes + protocol::kParagraph - 1) / protocol::kParagraph;
    if (paragraphs > 0xFFFF) return false;
    const uint16_t caller = current_psp();
    set_current_psp(own_psp);
    dos::Regs r;
    r.ax = 0x4800;
    r.bx = static_cast<uint16_t>(paragraphs);
    {
      // From the top, where the running program's memory is not.
      const Placement top(dos::kHighFirst | dos::kLastFit);
      r = dos::call(r);
    }
    set_current_psp(caller);
    if (r.carry) return false;
    saved_arena = PlacedArena(ArenaPlace{r.ax, 0, bytes});
    return true;
  }
  void give_back() override {
    release(saved_arena.place());
    saved_arena = PlacedArena();
  }
};

CopyRoom copy_room;

// The trace file's full name, in the directory current at load, so that
// it stays the same file whatever directory the clients work in.
bool trace_path(host::Text<80>& path) {
  dos::Regs r;
  r.ax = 0x1900;
  const auto drive = static_cast<uint8_t>(dos::call(r).ax);
  char directory[64] = {};
  r = dos::Regs{};
  r.ax = 0x4700;
  r.si = dos::offset_of(directory);
  if (dos::call(r).carry) return false;
  path << static_cast<char>('A' + drive) << ":\\" << std::string_view(directory);
  if (directory[0] != '\0') path << '\\';
  path << kTraceName << '\0';
  return !path.overflowed();
}

uint16_t code_bytes() {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&halyard_resident_end));
}

uint16_t code_paragraphs() {
  return static_cast<uint16_t>((code_bytes() + protocol::kParagraph - 1) / protocol::kParagraph);
}

uint16_t data_paragraphs() {
  return static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__bss_end) + protocol::kParagraph - 1) /
                               protocol::kParagraph);
}

// Loaded low, the code's home follows the PSP, over HALYARD.EXE's own image,
// which the run made room enough for.
uint16_t low_home() {
  return static_cast<uint16_t>(dos::psp_segment() + kPspSize / protocol::kParagraph);
}

// A block of upper memory for the resident's code and data, 0 where DOS
// has none to give. A DOS that does not know the high-only choice may
// answer from conventional memory: such a block is given back.
uint16_t allocate_high() {
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = static_cast<uint16_t>(code_paragraphs() + data_paragraphs());
  {
    const Placement high(dos::kHighOnly | dos::kLastFit);
    r = dos::call(r);
  }
  if (r.carry) return 0;
  if (r.ax >= kConventionalEnd) return r.ax;
  free_block(r.ax);
  return 0;
}

// Loaded low, the resident's home is the PSP's own block, which the
// transient left small and with free memory after it: it grows to hold the
// kept code and data.
bool make_low_room() {
  dos::Regs r;
  r.ax = 0x4A00;
  r.bx = static_cast<uint16_t>(kPspSize / protocol::kParagraph + code_paragraphs() +
                               data_paragraphs());
  r.es = dos::psp_segment();
  return !dos::call(r).carry;
}

// The paragraphs after the PSP that hold the signature block when loaded
// high.
constexpr uint16_t kStubParagraphs =
    (sizeof(ResidentBlock) + protocol::kParagraph - 1) / protocol::kParagraph;

// The environment is not needed once loaded.
void free_environment() {
  const dos::FarBlock psp{dos::psp_segment(), kPspSize};
  uint16_t environment = 0;
  dos::far_get(psp, dos::kPspEnvironmentAt, &environment, sizeof environment);
  free_block(environment);
  environment = 0;
  dos::far_put(psp, dos::kPspEnvironmentAt, &environment, sizeof environment);
}

// Closes every handle of `psp` but the trace's. A program that stays
// resident keeps its handles, and so the entries of the system file table
// behind them, until it closes them itself: those it inherited (the
// standard ones, and the files a redirection opened) at its load, the rest
// before its memory goes.
void close_handles(uint16_t psp) {
  const dos::FarBlock psp_block{psp, kPspSize};
  uint16_t count = 0;
  uint16_t table[2] = {};
  dos::far_get(psp_block, kHandleCountAt, &count, sizeof count);
  dos::far_get(psp_block, kHandleTableAt, table, sizeof table);
  const dos::FarBlock handles{table[1], uint32_t{table[0]} + count};
  const uint16_t caller = current_psp();
  set_current_psp(psp);
  for (uint16_t handle = 0; handle < count; ++handle) {
    uint8_t entry = kNoFile;
    dos::far_get(handles, uint32_t{table[0]} + handle, &entry, 1);
    if (entry == kNoFile || trace.holds(handle)) continue;
    dos::Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    // A handle DOS will not close is one it holds no entry for.
    (void)dos::call(r);
  }
  set_current_psp(caller);
}

void lay_out_block(uint16_t code) {
  ResidentBlock& b = resident_block;
  b.head = protocol::kSignatureHead;
  std::copy(std::begin(protocol::kSignatureTail), std::end(protocol::kSignatureTail), b.tail);
  b.entry_offset = near_offset(&halyard_service_entry);
  b.entry_segment = code;
  b.command_offset = near_offset(&halyard_command_entry);
  b.command_segment = code;
  std::copy(std::begin(kCommandMark), std::end(kCommandMark), b.mark);
}

int stop(keys::Sink& out) {
  if (const std::optional<Hooked> taken = vector_taken_since()) {
    host::Text<120> t;
    t << "Halyard cannot be unloaded: a program loaded after it has taken its "
      << vector_name(*taken) << " interrupt.\n";
    out.write(t.view());
    return 1;
  }
  end_run();
  give_back_vectors();
  trace.remove(work);
  work.finish();
  close_handles(own_psp);
  resident_block = ResidentBlock{};
  if (stub_segment != 0) {
    const ResidentBlock none{};
    dos::far_put(dos::FarBlock{stub_segment, sizeof none}, 0, &none, sizeof none);
  }
  // Nothing is allocated before this call returns, so the code that runs
  // it stays intact after its memory is freed.
  release(store_arena.place());
  release(saved_arena.place());
  free_block(played_block.segment);
  free_block(own_psp);
  free_block(high_block);
  return 0;
}

// What the views show: while a program holds the store, the store as that
// program found it. One that ended before it left has loaded half a file,
// which no view shows; its next call or the next program's rolls it back.
bool shows_copy() {
  return core.has_value() && core->shows_copy();
}
const MacroStore& shown_store() {
  return shows_copy() ? saved : store;
}

// Into the asker's data segment, field by field, since the resident's
// stack has no room for a whole view.
bool hand_over_view(uint16_t segment, uint32_t at) {
  if (at == 0 || at + sizeof(StoreView) > protocol::kSegmentSize) return false;
  const MacroStore& store = shown_store();
  const dos::FarBlock to{segment, protocol::kSegmentSize};
  const auto put = [&](size_t field, const void* from, size_t count) {
    dos::far_put(to, at + field, from, count);
  };
  const ArenaPlace arena = (shows_copy() ? saved_arena : store_arena).place();
  put(offsetof(StoreView, arena), &arena, sizeof arena);
  for (size_t i = 0; i < protocol::kSlotCount; ++i)
    put(offsetof(StoreView, slots) + i * sizeof(SlotRecord), &store.slot(static_cast<int>(i)),
        sizeof(SlotRecord));
  const std::span<const uint8_t> name = store.file_name();
  const auto length = static_cast<uint16_t>(name.size());
  put(offsetof(StoreView, file_name), name.data(), name.size());
  put(offsetof(StoreView, file_name_length), &length, sizeof length);
  put(offsetof(StoreView, played), &played.state(), sizeof(PlayedRing::State));
  return true;
}

}  // namespace

int load(host::Host& host, const Config& config) {
  const uint32_t size = store_room(config.store_bytes);
  // The image first: it is what would otherwise stay low. The store goes
  // to extended memory where a driver offers it, since it is the largest
  // piece after the image.
  high_block = allocate_high();
  if (high_block == 0 && !make_low_room()) return kNoLowRoom;
  ArenaPlace live = extended_place(size);
  bool allocated = true;
  {
    // Upper memory first, else the lowest block that fits: loaded low, the
    // one right after the resident's, so that the image's block, at the
    // top of free memory and given back when the resident stays, leaves no
    // hole above the store.
    const Placement placement(dos::kHighFirst | dos::kFirstFit);
    dos::FarBlock conventional{};
    if (live.handle == 0) {
      allocated = allocate(host, size, conventional);
      live = ArenaPlace{conventional.segment, 0, size};
    }
    allocated = allocated &&
                (config.played_bytes == 0 || allocate(host, config.played_bytes, played_block));
  }
  if (!allocated) {
    free_block(high_block);
    release(live);
    put_text(host, "Not enough memory for the store.\n");
    return 1;
  }
  store_arena = PlacedArena(live);
  played.attach(played_block);
  own_psp = dos::psp_segment();
  find_current_psp();
  if (config.trace) {
    host::Text<80> path;
    if (!trace_path(path) || !trace.create(path.view().data(), own_psp)) {
      free_block(high_block);
      // DOS frees the blocks of a program that ends, not its extended memory.
      release(live);
      put_text(host, "Cannot create the trace file.\n");
      return 1;
    }
  }
  std::copy(config.fails.begin(), config.fails.begin() + config.fail_count, fails.begin());
  quick_calls = !config.trace && config.fail_count == 0;
  RunRequests& runs = attach_terminal(store, service_log);
  core.emplace(CoreParts{store,
                         &saved,
                         files,
                         service_log,
                         {fails.data(), config.fail_count},
                         config.trace,
                         nullptr,
                         &runs,
                         &copy_room});
  put_in_code(halyard_own_data, dos::data_segment());
  const uint16_t code = high_block != 0 ? high_block : low_home();
  if (high_block != 0) stub_segment = low_home();
  const auto data = static_cast<uint16_t>(code + code_paragraphs());
  lay_out_block(code);
  dos::restore_critical_error_handler();
  free_environment();
  put_text(host, "Halyard loaded.\n");
  close_handles(own_psp);
  uint16_t kept = static_cast<uint16_t>(data + data_paragraphs() - own_psp);
  take_vectors(code);
  // Loaded high, the signature block goes to the stub, so that no copy of
  // the data holds one.
  if (high_block != 0) {
    dos::far_write_checked(stub_segment, 0, &resident_block, sizeof resident_block);
    resident_block = ResidentBlock{};
    kept = static_cast<uint16_t>(stub_segment - own_psp + kStubParagraphs);
  }
  halyard_stay(code, code_bytes(), data, reinterpret_cast<uintptr_t>(__bss_end), kept);
}

// The image's init (image_start.S), on the image's own stack: the run's
// PSP and its Config in the caller's data segment. Comes back only when the
// resident could not load, with the exit status.
extern "C" HALYARD_STACK_ARGS uint32_t halyard_image_start(uint32_t psp, uint32_t config_segment,
                                                           uint32_t config_offset) {
  dos::set_psp_segment(static_cast<uint16_t>(psp));
  dos::install_critical_error_handler();
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  static Config config;
  dos::far_get(dos::FarBlock{static_cast<uint16_t>(config_segment), protocol::kSegmentSize},
               config_offset, &config, sizeof config);
  const int status = load(host::system_host(), config);
  dos::restore_critical_error_handler();
  return static_cast<uint32_t>(status);
}

}  // namespace halyard::dos_resident

using namespace halyard::dos_resident;

static_assert(protocol::kFileRead == HALYARD_QUICK_FILE_READ &&
              protocol::kFirstArgumentOffset == HALYARD_QUICK_ARGUMENTS &&
              HALYARD_QUICK_FRAME_END ==
                  HALYARD_QUICK_ARGUMENTS +
                      2 * protocol::argument_words(*protocol::named_service(protocol::kFileRead)) &&
              kClientMarkAt == HALYARD_QUICK_MARK_AT);

halyard::dos_resident::QuickState halyard_quick;

namespace {

// The services that take a handle block are those that open, read, write
// or close the files; no other call changes what the fast path knows of
// them.
constexpr std::array<bool, protocol::kServiceLimit> block_services() {
  std::array<bool, protocol::kServiceLimit> table{};
  for (const protocol::ServiceInfo& s : protocol::kNamedServices)
    for (const char* k = s.kinds; *k != '\0'; ++k) table[s.number] = table[s.number] || *k == 'h';
  return table;
}
constexpr auto kBlockServices = block_services();

// What the entry's fast path for FileRead needs after this call: it serves
// the last client's reads of the file it found last while no trace or
// --fail rule must see them.
void refresh_quick() {
  const dos::FarAddress psp_at = current_psp_place();
  const DosClient* c = last_client;
  FileState* f = files.last_file();
  halyard_quick.on = quick_calls && psp_at.segment != 0 && c != nullptr && c->used &&
                     !c->client.released && f->serial != 0 && f->client == c->client.number &&
                     f->pending == 0;
  if (halyard_quick.on == 0) return;
  halyard_quick.psp_offset = psp_at.offset;
  halyard_quick.psp_segment = psp_at.segment;
  halyard_quick.psp = c->psp;
  halyard_quick.mark = c->mark;
  halyard_quick.file = dos::offset_of(f);
  halyard_quick.serial = f->serial;
  halyard_quick.segment = f->segment;
  halyard_quick.block = f->block;
}

}  // namespace

extern "C" HALYARD_STACK_ARGS uint32_t halyard_on_service(uint32_t ds, uint32_t ss, uint32_t sp,
                                                          uint32_t bx) {
  binding::Registers regs;
  regs.bx = static_cast<uint16_t>(bx);
  regs.sp = static_cast<uint16_t>(sp);
  regs.ss = static_cast<uint16_t>(ss);
  regs.ds = regs.es = static_cast<uint16_t>(ds);
  FarSegment segment(regs.ds);
  // The argument words in one inline copy where the frame holds as many as
  // any service takes; else the core reads those that the service takes.
  uint8_t words[2 * protocol::kMaxArgumentWords];
  const uint8_t* arguments = nullptr;
  const uint32_t base = sp + protocol::kFirstArgumentOffset;
  if (ss == ds && base + sizeof words <= protocol::kSegmentSize) {
    dos::far_read_checked(regs.ds, static_cast<uint16_t>(base), words, sizeof words);
    arguments = words;
  }
  work.begin();
  DosClient& caller = client_for(current_psp());
  if (core->dispatch(caller.client, regs, segment, arguments) == halyard::Outcome::kWait) {
    release_others(caller);
    core->dispatch(caller.client, regs, segment, arguments);
  }
  work.finish();
  if (quick_stale || (bx < kBlockServices.size() && kBlockServices[bx])) {
    quick_stale = false;
    refresh_quick();
  }
  return uint32_t{regs.bx} << 16 | regs.ax;
}

extern "C" HALYARD_STACK_ARGS uint32_t halyard_on_command(uint32_t command, uint32_t caller_ds,
                                                          uint32_t buffer) {
  ConsoleSink out;
  switch (static_cast<Command>(command)) {
    case Command::kView:
      return hand_over_view(static_cast<uint16_t>(caller_ds), buffer) ? 0 : 2;
    case Command::kTrace:
      trace.print(work, out);
      work.finish();
      return 0;
    case Command::kStop:
      halyard_quick.on = 0;
      return static_cast<uint32_t>(stop(out));
    default:
      return 2;
  }
}
