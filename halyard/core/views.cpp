#include "halyard/core/views.h"

#include "keys/body_writer.h"
#include "protocol/services.h"

namespace halyard {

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

}  // namespace halyard
