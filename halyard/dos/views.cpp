#include "halyard/dos/views.h"

#include "keys/body_decoder.h"
#include "keys/macro_text.h"
#include "protocol/services.h"

namespace halyard::dos_resident {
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
int shown_slots(const StoreView& view, SlotsShown shown, std::span<const uint8_t> scratch) {
  if (shown == SlotsShown::kAll) return protocol::kSlotCount;
  int count = protocol::kSlotCount;
  while (count > 0) {
    const SlotRecord& slot = view.slots[static_cast<size_t>(count - 1)];
    if (!keys::is_empty_macro(record_of(slot, scratch.first(slot.length > 0 ? 1 : 0)))) break;
    --count;
  }
  return count;
}

void write_slot(keys::Sink& out, const StoreView& view, const SlotRecord& slot,
                std::span<uint8_t> scratch) {
  if (slot.length > scratch.size()) {
    out.write("; The body is longer than HALYARD SLOTS shows: HALYARD SLOTS /JSON shows it.\n");
    keys::write_macro(out, record_of(slot, {}));
    return;
  }
  dos::far_get(view.arena, slot.start, scratch.data(), slot.length);
  keys::write_macro(out, record_of(slot, scratch.first(slot.length)));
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

void write_slots_json(keys::Sink& out, const StoreView& view) {
  out.write("{\"file\": ");
  write_json_string(out, {view.file_name.data(), view.file_name_length});
  out.write(", \"slots\": [");
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    const SlotRecord& slot = view.slots[static_cast<size_t>(i)];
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
      dos::far_get(view.arena, slot.start + done, chunk, n);
      write_hex_bytes(out, {chunk, n});
      done += n;
    }
    out.write("\"}");
  }
  out.write("]}\n");
}

void write_slots_text(keys::Sink& out, const StoreView& view, SlotsShown shown,
                      std::span<uint8_t> scratch) {
  CountingSink counted(out);
  keys::write_file_comment(counted, {view.file_name.data(), view.file_name_length});
  const int count = shown_slots(view, shown, scratch);
  for (int i = 0; i < count; ++i)
    write_slot(counted, view, view.slots[static_cast<size_t>(i)], scratch);
  if (counted.size() > keys::kMacroSourceSize) keys::write_length_note(counted, counted.size());
}

void write_played_body(keys::Sink& out, std::span<const uint8_t> body) {
  if (keys::write_body(body, out, keys::Layout::kOneLine)) return;
  out.write("(cannot be written in the macro notation: ");
  write_hex_bytes(out, body);
  out.put(')');
}

void ConsoleSink::write(std::string_view text) {
  for (char c : text) {
    if (size_ == sizeof buffer_) flush();
    buffer_[size_++] = c;
  }
}

void ConsoleSink::flush() {
  if (size_ > 0) (void)host_.console_write(buffer_, size_);
  size_ = 0;
}

}  // namespace halyard::dos_resident
