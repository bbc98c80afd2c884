#include "halyard/dos/views.h"

#include "protocol/services.h"

namespace halyard::dos_resident {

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

void write_slots_json(keys::Sink& out, const MacroStore& store) {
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
