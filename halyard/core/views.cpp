#include "halyard/core/views.h"

#include "keys/body_writer.h"
#include "keys/macro_text.h"
#include "protocol/services.h"

namespace halyard {
namespace {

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

// The body span is the length of the body, not yet its bytes: enough to
// tell an empty macro.
keys::MacroRecord record_of(const SlotRecord& slot, std::span<const uint8_t> body) {
  return {slot.description, slot.key, body};
}

// The slots up to the last one that holds anything; an empty one before it
// stays, so that every macro keeps its slot number.
int shown_slots(const StoreReader& store, SlotsShown shown) {
  if (shown == SlotsShown::kAll) return protocol::kSlotCount;
  static constexpr uint8_t kSomeBody[1] = {};
  int count = protocol::kSlotCount;
  while (count > 0) {
    const SlotRecord& slot = store.slot(count - 1);
    const std::span<const uint8_t> body(kSomeBody, slot.length > 0 ? 1 : 0);
    if (!keys::is_empty_macro(record_of(slot, body))) break;
    --count;
  }
  return count;
}

void write_slot(keys::Sink& out, const StoreReader& store, int i, std::span<uint8_t> scratch) {
  const SlotRecord& slot = store.slot(i);
  if (slot.length > scratch.size()) {
    out.write("; The body is longer than HALYARD SLOTS shows: HALYARD SLOTS /JSON shows it.\n");
    keys::write_macro(out, record_of(slot, {}));
    return;
  }
  store.read_body(i, 0, scratch.first(slot.length));
  keys::write_macro(out, record_of(slot, scratch.first(slot.length)));
}

void write_body_hex(keys::Sink& out, const StoreReader& store, int i) {
  uint8_t chunk[128];
  const uint32_t length = store.slot(i).length;
  for (uint32_t done = 0; done < length;) {
    const uint32_t n = length - done < sizeof chunk ? length - done : sizeof chunk;
    store.read_body(i, done, {chunk, n});
    write_hex_bytes(out, {chunk, n});
    done += n;
  }
}

}  // namespace

void write_hex_bytes(keys::Sink& out, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) keys::write_hex(out, b, 2);
}

void write_json_string(keys::Sink& out, std::span<const uint8_t> bytes) {
  out.put('"');
  for (uint8_t b : bytes) {
    if (b == '"' || b == '\\') {
      out.put('\\');
      out.put(static_cast<char>(b));
    } else if (b < 0x20 || b >= 0x7F) {
      out.write("\\u00");
      keys::write_hex(out, b, 2);
    } else {
      out.put(static_cast<char>(b));
    }
  }
  out.put('"');
}

void write_service_name(keys::Sink& out, uint16_t number) {
  if (const protocol::ServiceInfo* service = protocol::named_service(number)) {
    out.write(service->name);
    return;
  }
  out.write("Service");
  keys::write_decimal(out, number);
}

void write_trace_line(keys::Sink& out, uint16_t number, std::span<const uint16_t> args) {
  keys::write_decimal(out, number);
  out.put(' ');
  write_service_name(out, number);
  for (uint16_t word : args) {
    out.put(' ');
    keys::write_decimal(out, word);
  }
  out.put('\n');
}

void write_played_body(keys::Sink& out, std::span<const uint8_t> body) {
  if (keys::write_body(body, out, keys::Layout::kOneLine)) return;
  out.write("(cannot be written in the macro notation: ");
  write_hex_bytes(out, body);
  out.put(')');
}

void write_played_line(keys::Sink& out, int slot, std::span<const uint8_t> body, BodyForm form) {
  keys::write_decimal(out, slot);
  out.put(' ');
  if (form == BodyForm::kHex)
    write_hex_bytes(out, body);
  else
    write_played_body(out, body);
  out.put('\n');
}

void write_slots_json(keys::Sink& out, const StoreReader& store) {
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
    write_body_hex(out, store, i);
    out.write("\"}");
  }
  out.write("]}\n");
}

void write_slots_text(keys::Sink& out, const StoreReader& store, SlotsShown shown,
                      std::span<uint8_t> scratch) {
  CountingSink counted(out);
  keys::write_file_comment(counted, store.file_name());
  const int count = shown_slots(store, shown);
  for (int i = 0; i < count; ++i) write_slot(counted, store, i, scratch);
  if (counted.size() > keys::kMacroSourceSize) keys::write_length_note(counted, counted.size());
}

}  // namespace halyard
