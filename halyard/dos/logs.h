// What the DOS resident records: every call when tracing, in a file of its
// own (the trace can outgrow the memory that DOS leaves the programs), and
// every MacroRun with its body, in a ring in far memory that keeps the
// most recent runs.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "halyard/core/core.h"
#include "halyard/core/views.h"
#include "halyard/dos/dos_files.h"
#include "halyard/machine/played.h"
#include "halyard/machine/terminal.h"
#include "keys/sink.h"
#include "protocol/services.h"

namespace halyard::dos_resident {

// The PSP that DOS counts as running; the resident's own file handles are
// reached through its own PSP, its callers' through theirs.
uint16_t current_psp();
// Learns, once at load, where DOS keeps the PSP it counts as running.
void find_current_psp();
// DOS's word that holds the current PSP, which find_current_psp found;
// segment 0 where DOS must be asked instead.
dos::FarAddress current_psp_place();
void set_current_psp(uint16_t psp);

struct TraceRecord {
  uint16_t number;
  uint16_t count;
  std::array<uint16_t, protocol::kMaxArgumentWords> args;
};

class TraceFile {
 public:
  // Creates the file at the resident's load; its handle is the resident's.
  bool create(const char* path, uint16_t own_psp);
  bool open() const { return open_; }
  bool holds(uint16_t handle) const { return open_ && handle == handle_; }
  void append(FileWork& work, uint16_t number, std::span<const uint16_t> args);
  // "N Name words..." for each call, oldest first.
  void print(FileWork& work, keys::Sink& out);
  // Closes and deletes the file.
  void remove(FileWork& work);

 private:
  static constexpr uint16_t kBuffered = 36;
  void flush(FileWork& work);
  dos::Regs own_call(FileWork& work, dos::Regs regs);

  bool open_ = false;
  uint16_t handle_ = 0;
  uint16_t own_psp_ = 0;
  std::array<char, 80> path_{};
  std::array<TraceRecord, kBuffered> buffer_{};
  uint16_t buffered_ = 0;
};

// MacroRun records, (slot, length, body) each, oldest dropped first. The
// resident appends; a second HALYARD prints from a copy of the state.
class PlayedRing {
 public:
  struct State {
    dos::FarBlock block{};
    uint32_t first = 0;  // the oldest record
    uint32_t used = 0;
    uint32_t count = 0;
  };

  PlayedRing() = default;
  explicit PlayedRing(const State& state) : state_(state) {}
  void attach(dos::FarBlock block) { state_ = State{block}; }
  const State& state() const { return state_; }
  // The slot's body is read from store; a dropped run has none (null).
  void append(int slot, const MacroStore* store, machine::PlayedKind kind);
  // "slot body" for each run, oldest first, marked by its kind. A body in the notation is read
  // whole into scratch; a longer one is shown in hex.
  void print(keys::Sink& out, BodyForm form, std::span<uint8_t> scratch) const;

 private:
  static constexpr uint32_t kHeader = 4;
  // The header's slot word carries the record's kind above the slot.
  static constexpr unsigned kKindShift = 12;
  static constexpr uint16_t kSlotMask = (1u << kKindShift) - 1;
  void put(uint32_t at, const uint8_t* bytes, uint32_t count);
  void get(uint32_t at, uint8_t* bytes, uint32_t count) const;
  uint32_t record_size(uint32_t at) const;
  void print_hex(keys::Sink& out, uint32_t at, uint32_t length) const;

  State state_{};
};

class DosLog final : public ServiceLog, public machine::RunLog {
 public:
  DosLog(FileWork& work, TraceFile& trace, PlayedRing& played)
      : work_(work), trace_(trace), played_(played) {}
  void record_call(uint16_t number, std::span<const uint16_t> args) override;
  void record_run(int slot, const MacroStore& store) override;
  void record_hot_key_run(int slot, const MacroStore& store) override;
  void record_dropped_run(int slot) override;

 private:
  FileWork& work_;
  TraceFile& trace_;
  PlayedRing& played_;
};

}  // namespace halyard::dos_resident
