#include "pbkconv/converter.h"

#include <algorithm>
#include <cstring>

#include "binding/core_services.h"

namespace pbkconv {

bool reserve_area(binding::Binding& b, uint32_t size, uint16_t& offset) {
  if (size > b.free_room()) return false;
  offset = b.reserve(static_cast<uint16_t>(size));
  return true;
}

namespace {

constexpr int kWarningLineSize = 80;

bool lay_out_statics(Converter& c) {
  return reserve_area(c.b, kHandleBlockSize, c.input_hb) &&
         reserve_area(c.b, kHandleBlockSize, c.output_hb) &&
         reserve_area(c.b, kNameCapacity, c.input_name) &&
         reserve_area(c.b, kNameCapacity + kExtensionLength, c.output_name) &&
         reserve_area(c.b, 1, c.byte_buffer) && reserve_area(c.b, 2, c.byte_count) &&
         reserve_area(c.b, kErrorTextSize, c.error_text) && reserve_area(c.b, 2, c.error_length) &&
         reserve_area(c.b, kWarningLineSize, c.warning_line);
}

void delete_output(Converter& c) {
  binding::FileDelete(c.b, c.output_name, c.output_name_length, 0);
}

}  // namespace

Converter::Converter(binding::Binding& binding, host::posix::Os& h) : b(binding), host(h) {
  statics_ok = lay_out_statics(*this);
}

bool allocate_work_area(Converter& c) {
  uint16_t at = 0;
  if (!c.statics_ok || !reserve_area(c.b, kWorkAreaSize, at)) {
    fatal_exit(c, kMemoryError);
    return false;
  }
  c.work.header = at;
  c.work.record = static_cast<uint16_t>(at + kHeaderSize);
  c.work.key_texts = static_cast<uint16_t>(c.work.record + kRecordSize);
  c.work.line = static_cast<uint16_t>(c.work.key_texts + kKeyTextSize * kIndexCapacity);
  return true;
}

void print_failure(Converter& c, uint16_t status, const char* message) {
  c.seg().set_word(c.error_length, 0);
  binding::ErrorText(c.b, status, c.error_text, kErrorTextCapacity, c.error_length);
  const uint16_t length = std::min<uint16_t>(c.seg().word(c.error_length), kErrorTextSize - 1);
  c.seg().set_byte(static_cast<uint16_t>(c.error_text + length), 0);
  const char* text = reinterpret_cast<const char*>(c.seg().at(c.error_text));
  c.print(std::string(text, strnlen(text, length)) + "  " + message + "\n");
}

bool report_failure(Converter& c, uint16_t status, const char* message) {
  if (status == 0) return true;
  if (status == kStatusDiskFull) delete_output(c);
  print_failure(c, status, message);
  fatal_exit(c, "");
  return false;
}

void fatal_exit(Converter& c, const std::string& message) {
  if (!message.empty()) c.print(message + "\n");
  close_files(c);
  c.ended = true;
  c.exit_status = 1;
}

uint16_t close_files(Converter& c) {
  if (c.input_open) {
    binding::FileClose(c.b, c.input_hb);
    c.input_open = false;
  }
  uint16_t status = 0;
  if (c.output_open) {
    status = binding::FileClose(c.b, c.output_hb);
    if (status == kStatusDiskFull) delete_output(c);
    c.output_open = false;
  }
  return status;
}

}  // namespace pbkconv
