// What HALYARD SLOTS, SLOTS /JSON, TRACE and PLAYED print, in the forms of
// the POSIX resident's views; freestanding, into any sink.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "halyard/core/macro_store.h"
#include "halyard/dos/logs.h"
#include "host/host.h"
#include "keys/sink.h"

namespace halyard::dos_resident {

// Lower-case hex, two digits a byte.
void write_hex_bytes(keys::Sink& out, std::span<const uint8_t> bytes);
// A JSON string in which each character stands for the byte of its number.
void write_json_string(keys::Sink& out, std::span<const uint8_t> bytes);
// "FileOpen", or "Service<N>" for a service without a name.
void write_service_name(keys::Sink& out, uint16_t number);
// "N Name word word...\n"
void write_trace_line(keys::Sink& out, uint16_t number, std::span<const uint16_t> args);

// What the loaded resident hands a second HALYARD, which shows it: the
// slots' records, and where the bodies and the played runs lie.
struct StoreView {
  dos::FarBlock arena;
  std::array<SlotRecord, protocol::kSlotCount> slots;
  std::array<uint8_t, MacroStore::kFileNameCapacity> file_name;
  uint16_t file_name_length;
  PlayedRing::State played;
};

// {"file": ..., "slots": [{"slot": 0, "description": ..., "key": N, "body": hex}, ...]}
void write_slots_json(keys::Sink& out, const StoreView& view);

// Which slots HALYARD SLOTS shows: up to the last filled one, or all.
enum class SlotsShown : uint8_t { kFilled, kAll };

// The macro file that compiles back to the store. Each body is read into
// scratch in turn; one longer than scratch is left out, and said so.
void write_slots_text(keys::Sink& out, const StoreView& view, SlotsShown shown,
                      std::span<uint8_t> scratch);

// A played body on one line; what the notation cannot give, in hex.
void write_played_body(keys::Sink& out, std::span<const uint8_t> body);

// Collects text and writes it to the console in pieces.
class ConsoleSink final : public keys::Sink {
 public:
  explicit ConsoleSink(host::Host& host) : host_(host) {}
  ~ConsoleSink() { flush(); }
  void write(std::string_view text) override;
  void flush();

 private:
  host::Host& host_;
  char buffer_[256];
  size_t size_ = 0;
};

}  // namespace halyard::dos_resident
