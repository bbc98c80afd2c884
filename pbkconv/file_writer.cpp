/*
 * Sends the header image and the entry blocks from the shared segment to the output file. The
 * header is written twice: first to take up its 8010 bytes so that the blocks land behind it, and
 * again when the index and the counts are complete. In between, write_entry numbers an entry's
 * blocks, indexes it and writes the blocks in the order of their numbers.
 */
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

// Any status but 0 is a failure.
Flow write_from(Converter& c, uint16_t from, uint16_t count) {
  const std::optional<uint16_t> status =
      answered(c, binding::FileWrite(c.b, c.output_hb, binding::far(c.b, from), count));
  return status ? report_failure(c, *status, kWriteError) : Flow::kLost;
}

Flow write_block(Converter& c, uint16_t from) {
  return write_from(c, from, kBlockSize);
}

}  // namespace

Flow cut_after_blocks(Converter& c) {
  return write_from(c, c.work.header, 0);
}

int entry_count(Converter& c) {
  return header_word(c, kEntryCountOffset) & kEntryCountMask;
}

Flow write_header(Converter& c, Header which) {
  const std::optional<uint16_t> sought = answered(c, binding::FileSeek(c.b, c.output_hb, 0, 0));
  if (!sought) return Flow::kLost;
  // The final header written anywhere but at the start would corrupt the
  // file; the first one goes where the file already stands.
  if (which == Header::kFinal) {
    const Flow flow = report_failure(c, *sought, kWriteError);
    if (flow != Flow::kOn) return flow;
  }
  const uint16_t count = header_word(c, kEntryCountOffset);
  // The mark is meant for the file only: 2000 entries, 0x07D0 in memory, are written as 0x47D0. It
  // is masked off again below because insert_index takes the raw word as the entry count.
  set_header_word(c, kEntryCountOffset, count | kEntryCountMark);
  const std::optional<uint16_t> status = answered(
      c, binding::FileWrite(c.b, c.output_hb, binding::far(c.b, c.work.header), kHeaderSize));
  if (!status) return Flow::kLost;
  // Only a positive status, read as signed, is a failure.
  if (static_cast<int16_t>(*status) > 0) {
    const Flow flow = report_failure(c, *status, kWriteError);
    if (flow != Flow::kOn) return flow;
  }
  set_header_word(c, kEntryCountOffset, header_word(c, kEntryCountOffset) & kEntryCountMask);
  return Flow::kOn;
}

Flow write_entry(Converter& c) {
  // To convert, a full index looks like the end of the input, so the file is still completed with
  // the entries it has.
  if (entry_count(c) >= kIndexCapacity) return Flow::kEnd;
  const uint16_t first = next_block(c);
  insert_index(c, first, c.work.text());
  const int length = c.seg().word(near(c.work.record, kTextLengthOffset));
  // The numbers must be in the record before it is written, as they are part of the first block. A
  // length of 200 lies beyond offsets 60 and 132 but not 204, so two continuation blocks are
  // taken; a length of 60 takes none.
  for (int k = 1; k < kBlocksPerEntry; ++k)
    if (continuation_offset(k) < length)
      c.seg().set_word(near(c.work.record, 2 * (k - 1)), next_block(c));
  set_header_word(c, kBlockCount2Offset, header_word(c, kBlockCountOffset));

  Flow flow = write_block(c, c.work.record);
  for (int k = 1; flow == Flow::kOn && k < kBlocksPerEntry; ++k) {
    if (c.seg().word(near(c.work.record, 2 * (k - 1))) == 0) break;
    flow = write_block(c, near(c.work.text(), continuation_offset(k)));
  }
  return flow;
}

}  // namespace pbkconv
