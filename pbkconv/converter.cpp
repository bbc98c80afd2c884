#include "pbkconv/converter.h"

#include <algorithm>

#include "binding/core_services.h"
#include "protocol/layout.h"
#include "protocol/status.h"

namespace pbkconv {

std::optional<uint16_t> reserve_area(binding::Binding& b, uint32_t size) {
  // Compared before the cast: 65537 cut to 16 bits would be 1 and seem to fit.
  if (size > b.free_room()) return std::nullopt;
  return b.reserve(static_cast<uint16_t>(size));
}

namespace {

bool lay_out_statics(Converter& c) {
  const std::optional<uint16_t> at = reserve_area(c.b, sizeof(Statics));
  if (!at) return false;
  const auto near = [base = *at](size_t offset) { return binding::near_at(base, offset); };
  c.input_hb = near(offsetof(Statics, input_hb));
  c.output_hb = near(offsetof(Statics, output_hb));
  c.input_name = near(offsetof(Statics, input_name));
  c.output_name = near(offsetof(Statics, output_name));
  c.byte_buffer = near(offsetof(Statics, byte_buffer));
  c.byte_count = near(offsetof(Statics, byte_count));
  c.error_text = near(offsetof(Statics, error_text));
  c.error_length = near(offsetof(Statics, error_length));
  c.warning_line = near(offsetof(Statics, warning_line));
  return true;
}

// False when the resident has gone.
bool delete_output(Converter& c) {
  return answered(c, binding::FileDelete(c.b, c.output_name, c.output_name_length, 0)).has_value();
}

}  // namespace

Converter::Converter(binding::Binding& binding, host::Host& h) : b(binding), host(h) {
  statics_ok = lay_out_statics(*this);
}

Flow allocate_work_area(Converter& c) {
  // A constructor that found no room is reported here, with the same memory message.
  const std::optional<uint16_t> at = c.statics_ok ? reserve_area(c.b, kWorkAreaSize) : std::nullopt;
  if (!at) return fatal_exit(c, kMemoryError);
  c.work.header = *at;
  c.work.record = static_cast<uint16_t>(*at + kHeaderSize);
  c.work.key_texts = static_cast<uint16_t>(c.work.record + kRecordSize);
  c.work.line = static_cast<uint16_t>(c.work.key_texts + kKeyTextSize * kIndexCapacity);
  return Flow::kOn;
}

Flow print_failure(Converter& c, uint16_t status, std::string_view message) {
  // Cleared first, so a length left by an earlier call cannot be used again.
  c.seg().set_word(c.error_length, 0);
  if (!answered(c,
                binding::ErrorText(c.b, status, c.error_text, kErrorTextCapacity, c.error_length)))
    return Flow::kLost;
  // The cap keeps the NUL written next inside the area, whatever length came back.
  const uint16_t length = std::min<uint16_t>(c.seg().word(c.error_length), kErrorTextSize - 1);
  c.seg().set_byte(static_cast<uint16_t>(c.error_text + length), 0);
  c.print(c.text_until_zero(c.error_text, length));
  c.print("  ");
  c.print(message);
  c.print("\n");
  return Flow::kOn;
}

Flow report_failure(Converter& c, uint16_t status, std::string_view message) {
  if (status == protocol::kOk) return Flow::kOn;
  if (status == protocol::kDiskFull && !delete_output(c)) return Flow::kLost;
  if (print_failure(c, status, message) == Flow::kLost) return Flow::kLost;
  // The message is already printed, so fatal_exit gets an empty one and only closes the files.
  return fatal_exit(c, "");
}

Flow fatal_exit(Converter& c, std::string_view message) {
  if (!message.empty()) {
    c.print(message);
    c.print("\n");
  }
  return close_files(c) ? Flow::kFailed : Flow::kLost;
}

std::optional<uint16_t> close_files(Converter& c) {
  if (c.input_open) {
    // Cleared before the call, so a later close_files does not close the same handle again.
    c.input_open = false;
    if (!answered(c, binding::FileClose(c.b, c.input_hb))) return std::nullopt;
  }
  uint16_t status = protocol::kOk;
  if (c.output_open) {
    c.output_open = false;
    const std::optional<uint16_t> closed = answered(c, binding::FileClose(c.b, c.output_hb));
    if (!closed) return std::nullopt;
    status = *closed;
    // The output is removed, but the disk-full status is still answered so that the caller can
    // report it.
    if (status == protocol::kDiskFull && !delete_output(c)) return std::nullopt;
  }
  return status;
}

}  // namespace pbkconv
