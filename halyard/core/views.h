// What the resident shows of its store and its logs: the slots as a macro
// file or as JSON, the trace, the played runs. Every platform writes these
// through the same routines, into any sink, so that one form of hex and one
// of JSON escaping serve every view.
#pragma once

#include <cstdint>
#include <span>

#include "halyard/core/macro_store.h"
#include "keys/sink.h"

namespace halyard {

// Which slots the slots view shows: up to the last filled one, or all.
enum class SlotsShown : uint8_t { kFilled, kAll };
// How the played view shows a body: in the macro notation, or in hex.
enum class BodyForm : uint8_t { kNotation, kHex };

// What a view reads of a store, wherever its bodies lie.
class StoreReader {
 public:
  virtual std::span<const uint8_t> file_name() const = 0;
  virtual const SlotRecord& slot(int slot) const = 0;
  // Bytes [from, from + into.size()) of the slot's body.
  virtual void read_body(int slot, uint32_t from, std::span<uint8_t> into) const = 0;

 protected:
  ~StoreReader() = default;
};

// A live store read in place.
class MacroStoreReader final : public StoreReader {
 public:
  explicit MacroStoreReader(const MacroStore& store) : store_(store) {}
  std::span<const uint8_t> file_name() const override { return store_.file_name(); }
  const SlotRecord& slot(int slot) const override { return store_.slot(slot); }
  void read_body(int slot, uint32_t from, std::span<uint8_t> into) const override {
    store_.read_body(slot, from, into);
  }

 private:
  const MacroStore& store_;
};

// Lower-case hex, two digits a byte.
void write_hex_bytes(keys::Sink& out, std::span<const uint8_t> bytes);
// A JSON string in which each character stands for the byte of its number.
void write_json_string(keys::Sink& out, std::span<const uint8_t> bytes);
// "FileOpen", or "Service<N>" for a service without a name.
void write_service_name(keys::Sink& out, uint16_t number);

// "N Name word word...\n"
void write_trace_line(keys::Sink& out, uint16_t number, std::span<const uint16_t> args);
// A played body on one line; what the notation cannot give, in hex.
void write_played_body(keys::Sink& out, std::span<const uint8_t> body);
// "slot body\n", the body in the form asked for.
void write_played_line(keys::Sink& out, int slot, std::span<const uint8_t> body, BodyForm form);

// {"file": ..., "slots": [{"slot": 0, "description": ..., "key": N, "body": hex}, ...]}
void write_slots_json(keys::Sink& out, const StoreReader& store);
// The macro file that compiles back to the store. Each body is read into
// scratch in turn; one longer than scratch is left out, and said so.
void write_slots_text(keys::Sink& out, const StoreReader& store, SlotsShown shown,
                      std::span<uint8_t> scratch);

}  // namespace halyard
