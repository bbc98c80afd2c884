// What the resident shows of its store and its logs: the slots as a macro
// file or as JSON, the trace, the played runs. Every platform writes these
// through the same routines, into any sink, so that one form of hex and one
// of JSON escaping serve every view.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "halyard/core/macro_store.h"
#include "keys/macro_text.h"
#include "keys/sink.h"
#include "protocol/layout.h"

namespace halyard {

// Which slots the slots view shows: up to the last filled one, or all.
enum class SlotsShown : uint8_t { kFilled, kAll };
// How the played view shows a body: in the macro notation, or in hex.
enum class BodyForm : uint8_t { kNotation, kHex };

// What a view reads of a store, wherever its bodies lie: a MacroStore
// itself, or a copy of one. Bytes [from, from + into.size()) of a body.
template <typename Store>
concept StoreReader = requires(const Store& store, int slot, uint32_t from,
                               std::span<uint8_t> into) {
  { store.file_name() } -> std::convertible_to<std::span<const uint8_t>>;
  { store.slot(slot) } -> std::convertible_to<const SlotRecord&>;
  store.read_body(slot, from, into);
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

// Passes text on and counts it, for the note on a text longer than the
// loader reads.
class CountingSink final : public keys::Sink {
 public:
  explicit CountingSink(keys::Sink& out) : out_(out) {}
  void write(std::string_view text) override {
    out_.write(text);
    size_ += text.size();
  }
  size_t size() const { return size_; }

 private:
  keys::Sink& out_;
  size_t size_ = 0;
};

// A slot as the macro notation writes it, with body as its body.
inline keys::MacroRecord macro_of(const SlotRecord& slot, std::span<const uint8_t> body) {
  return {slot.description, slot.key, body};
}

// {"file": ..., "slots": [{"slot": 0, "description": ..., "key": N, "body": hex}, ...]}
template <StoreReader Store>
void write_slots_json(keys::Sink& out, const Store& store) {
  out.write("{\"file\": ");
  write_json_string(out, store.file_name());
  out.write(", \"slots\": [");
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    const SlotRecord& slot = store.slot(i);
    if (i > 0) out.write(", ");
    out.write("{\"slot\": ");
    keys::write_decimal(out, i);
    out.write(", \"description\": ");
    write_json_string(out, slot.description);
    out.write(", \"key\": ");
    keys::write_decimal(out, slot.key);
    out.write(", \"body\": \"");
    uint8_t chunk[128];
    for (uint32_t done = 0; done < slot.length;) {
      const uint32_t n = slot.length - done < sizeof chunk ? slot.length - done : sizeof chunk;
      store.read_body(i, done, {chunk, n});
      write_hex_bytes(out, {chunk, n});
      done += n;
    }
    out.write("\"}");
  }
  out.write("]}\n");
}

// The macro file that compiles back to the store: the slots up to the last
// one that holds anything (all of them when asked), an empty one before it
// kept so that every macro keeps its slot number. Each body is read into
// scratch in turn; one longer than scratch is left out, and said so.
template <StoreReader Store>
void write_slots_text(keys::Sink& out, const Store& store, SlotsShown shown,
                      std::span<uint8_t> scratch) {
  CountingSink counted(out);
  keys::write_file_comment(counted, store.file_name());
  int count = protocol::kSlotCount;
  // A body of the slot's length, not yet its bytes, tells an empty macro.
  while (shown == SlotsShown::kFilled && count > 0) {
    const SlotRecord& slot = store.slot(count - 1);
    if (!keys::is_empty_macro(macro_of(slot, scratch.first(slot.length > 0 ? 1 : 0)))) break;
    --count;
  }
  for (int i = 0; i < count; ++i) {
    const SlotRecord& slot = store.slot(i);
    if (slot.length > scratch.size()) {
      counted.write(
          "; The body is longer than HALYARD SLOTS shows: HALYARD SLOTS /JSON shows it.\n");
      keys::write_macro(counted, macro_of(slot, {}));
      continue;
    }
    store.read_body(i, 0, scratch.first(slot.length));
    keys::write_macro(counted, macro_of(slot, scratch.first(slot.length)));
  }
  if (counted.size() > keys::kMacroSourceSize) keys::write_length_note(counted, counted.size());
}

}  // namespace halyard
