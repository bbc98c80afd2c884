#include "pbkconv/file_writer.h"

#include "binding/core_services.h"
#include "pbkconv/index_order.h"

namespace pbkconv {
namespace {

uint16_t near(uint16_t base, int offset) {
  return static_cast<uint16_t>(base + offset);
}

uint16_t header_word(Converter& c, int offset) {
  return c.seg().word(near(c.work.header, offset));
}
void set_header_word(Converter& c, int offset, uint16_t value) {
  c.seg().set_word(near(c.work.header, offset), value);
}

// Takes the next block number.
uint16_t next_block(Converter& c) {
  const auto block = static_cast<uint16_t>(header_word(c, kBlockCountOffset) + 1);
  set_header_word(c, kBlockCountOffset, block);
  return block;
}

bool write_block(Converter& c, uint16_t from) {
  const uint16_t status = binding::FileWrite(c.b, c.output_hb, binding::far(c.b, from), kBlockSize);
  return report_failure(c, status, kWriteError);
}

}  // namespace

int entry_count(Converter& c) {
  return header_word(c, kEntryCountOffset) & kEntryCountMask;
}

bool write_header(Converter& c) {
  binding::FileSeek(c.b, c.output_hb, 0, 0);
  const uint16_t count = header_word(c, kEntryCountOffset);
  set_header_word(c, kEntryCountOffset, count | kEntryCountMark);
  const uint16_t status =
      binding::FileWrite(c.b, c.output_hb, binding::far(c.b, c.work.header), kHeaderSize);
  // Only a positive status, read as signed, is a failure.
  if (static_cast<int16_t>(status) > 0 && !report_failure(c, status, kWriteError)) return false;
  set_header_word(c, kEntryCountOffset, header_word(c, kEntryCountOffset) & kEntryCountMask);
  return true;
}

bool write_entry(Converter& c) {
  if (entry_count(c) >= kIndexCapacity) return false;
  const uint16_t first = next_block(c);
  insert_index(c, first, c.work.text());
  const int length = c.seg().word(near(c.work.record, kTextLengthOffset));
  for (int k = 1; k < kBlocksPerEntry; ++k)
    if (continuation_offset(k) < length)
      c.seg().set_word(near(c.work.record, 2 * (k - 1)), next_block(c));
  set_header_word(c, kBlockCount2Offset, header_word(c, kBlockCountOffset));

  if (!write_block(c, c.work.record)) return false;
  for (int k = 1; k < kBlocksPerEntry; ++k) {
    if (c.seg().word(near(c.work.record, 2 * (k - 1))) == 0) break;
    if (!write_block(c, near(c.work.text(), continuation_offset(k)))) return false;
  }
  return true;
}

}  // namespace pbkconv
