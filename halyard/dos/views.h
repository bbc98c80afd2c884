// What a second HALYARD shows of the loaded one, and where it writes:
// the store handed over as a StoreView, read through the resident's views.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "halyard/core/macro_store.h"
#include "halyard/core/views.h"
#include "halyard/dos/far_memory.h"
#include "halyard/dos/logs.h"
#include "host/host.h"
#include "keys/sink.h"

namespace halyard::dos_resident {

// What the loaded resident hands a second HALYARD, which shows it: the
// slots' records, and where the bodies and the played runs lie.
struct StoreView {
  ArenaPlace arena;
  std::array<SlotRecord, protocol::kSlotCount> slots;
  std::array<uint8_t, MacroStore::kFileNameCapacity> file_name;
  uint16_t file_name_length;
  PlayedRing::State played;
};

// The handed-over store, its bodies read from far memory.
class StoreViewReader {
 public:
  explicit StoreViewReader(const StoreView& view) : view_(view) {}
  std::span<const uint8_t> file_name() const;
  const SlotRecord& slot(int slot) const;
  void read_body(int slot, uint32_t from, std::span<uint8_t> into) const;

 private:
  const StoreView& view_;
};

// Collects text and writes it in pieces to the standard output of the
// running program, with DOS's line ends: by DOS alone, since the resident,
// which prints for the HALYARD that asked it, does not keep the host.
class ConsoleSink final : public keys::Sink {
 public:
  ConsoleSink() = default;
  ConsoleSink(const ConsoleSink&) = delete;
  ConsoleSink& operator=(const ConsoleSink&) = delete;
  ~ConsoleSink() { flush(); }
  void write(std::string_view text) override;
  void flush();

 private:
  char buffer_[256];
  uint16_t size_ = 0;
};

}  // namespace halyard::dos_resident
