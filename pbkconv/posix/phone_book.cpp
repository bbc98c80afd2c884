/*
 * Turns the bytes of a phone-book file into a book, or into the first damage met. The header words
 * are checked first, since the block count they give bounds the later reads of blocks. A walk over
 * the blocks then gathers each entry under the number of its first block, and the index slots are
 * matched against that collection, which also puts the entries into the book in index order. A
 * book comes out only when every step has found nothing wrong.
 */
#include "pbkconv/posix/phone_book.h"

#include <cstdio>
#include <map>
#include <optional>

#include "pbkconv/index_order.h"
#include "pbkconv/layout.h"

namespace pbkconv {
namespace {

// Words are stored low byte first: bytes 34 12 give 0x1234. Nothing is checked here, so the caller
// must know that both bytes lie in the file.
uint16_t word_at(std::span<const uint8_t> file, size_t offset) {
  return static_cast<uint16_t>(file[offset] | file[offset + 1] << 8);
}

// Blocks are numbered from 1, so block 1 starts right after the header. Block 0 must not be
// passed: the unsigned subtraction would wrap.
size_t block_offset(uint32_t block) {
  return kHeaderSize + static_cast<size_t>(kBlockSize) * (block - 1);
}

std::string hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::optional<Damage> check_header(std::span<const uint8_t> file, PhoneBook& book) {
  if (file.size() < static_cast<size_t>(kHeaderSize))
    return Damage{"the file is shorter than its " + std::to_string(kHeaderSize) + "-byte header"};
  book.block_count = word_at(file, kBlockCountOffset);
  book.count_word = word_at(file, kEntryCountOffset);
  const uint16_t second = word_at(file, kBlockCount2Offset);
  if (second != book.block_count)
    return Damage{"the two block counts differ (" + std::to_string(book.block_count) + " and " +
                  std::to_string(second) + ")"};
  if (word_at(file, 4) != 0 || word_at(file, 6) != 0)
    return Damage{"the header words at offsets 4 and 6 are not zero"};
  // The mask takes bits 13 to 15, so a set bit 13 or 15 is damage as much as a clear bit 14.
  if ((book.count_word & 0xE000) != kEntryCountMark)
    return Damage{"the entry count word " + hex(book.count_word) +
                  " does not have bit 14 alone set"};
  if ((book.count_word & kEntryCountMask) > kIndexCapacity)
    return Damage{"the entry count " + std::to_string(book.count_word & kEntryCountMask) +
                  " is over " + std::to_string(kIndexCapacity)};
  // The offset of the block after the last one is the least size that holds them all; with no
  // blocks it is the header size. Bytes beyond it are counted, not refused.
  const size_t end = block_offset(book.block_count + 1u);
  if (file.size() < end)
    return Damage{"the file ends before block " + std::to_string(book.block_count) +
                  " is complete"};
  book.trailing_bytes = file.size() - end;
  return std::nullopt;
}

// One entry's blocks from its first block on; nothing when its chain is
// sound.
std::optional<Damage> read_entry_blocks(std::span<const uint8_t> file, uint16_t blocks,
                                        uint32_t first, PhoneBookEntry& entry) {
  const size_t at = block_offset(first);
  const uint16_t length = word_at(file, at + kTextLengthOffset);
  const std::string where = "block " + std::to_string(first);
  if (length > kTextCapacity)
    return Damage{where + ": text length " + std::to_string(length) + " is over " +
                  std::to_string(kTextCapacity)};
  const int needed = blocks_for(length);
  if (first + needed - 1 > blocks) return Damage{where + ": the entry runs past the last block"};
  // Continuation blocks must follow the first one directly, and unused numbers must be 0: an entry
  // of 3 blocks from block 5 names 6 and 7, then zeros.
  for (int k = 1; k < kBlocksPerEntry; ++k) {
    const uint16_t number = word_at(file, at + 2 * (k - 1));
    const uint32_t expected = k < needed ? first + k : 0;
    if (number != expected)
      return Damage{where + ": continuation " + std::to_string(k) + " is " +
                    std::to_string(number) + ", expected " + std::to_string(expected)};
  }
  entry.first_block = static_cast<uint16_t>(first);
  entry.text.clear();
  const int in_first = continuation_offset(1);
  // The first block holds in_first text bytes after its entry header. Later blocks are text from
  // their first byte, so rest 0 is byte 0 of block first + 1.
  for (int i = 0; i < length; ++i) {
    const int rest = i - in_first;
    const size_t offset = rest < 0
                              ? at + kEntryHeaderSize + i
                              : block_offset(first + 1 + rest / kBlockSize) + rest % kBlockSize;
    entry.text.push_back(file[offset]);
  }
  return std::nullopt;
}

using FirstBlocks = std::map<uint32_t, PhoneBookEntry>;

// One used slot: it names a first block not named before, with the key of
// that entry's text, not below the slot before it.
std::optional<Damage> check_slot(std::span<const uint8_t> file, FirstBlocks& firsts, int i,
                                 uint16_t& previous, PhoneBook& book) {
  const size_t at = kIndexOffset + static_cast<size_t>(kSlotSize) * i;
  const uint16_t block = word_at(file, at), key = word_at(file, at + 2);
  const std::string where = "index slot " + std::to_string(i);
  auto found = firsts.find(block);
  if (found == firsts.end())
    return Damage{where + " names block " + std::to_string(block) +
                  ", which is not the first block of an entry"};
  PhoneBookEntry& entry = found->second;
  // No block has number 0, so a zero here marks an entry that an earlier slot took.
  if (entry.first_block == 0)
    return Damage{where + " names block " + std::to_string(block) + " again"};
  const uint16_t expected = index_key(file.data() + block_offset(block) + kEntryHeaderSize);
  if (key != expected)
    return Damage{where + ": key " + hex(key) + ", the entry's text gives " + hex(expected)};
  // Equal keys may stand side by side; only a smaller one is damage.
  if (key < previous) return Damage{where + " is out of order"};
  previous = key;
  entry.key = key;
  // The copy must be made before first_block is cleared, or the book would lose the number.
  book.entries.push_back(entry);
  entry.first_block = 0;  // seen
  return std::nullopt;
}

std::optional<Damage> check_index(std::span<const uint8_t> file, FirstBlocks& firsts,
                                  PhoneBook& book) {
  const int count = book.count_word & kEntryCountMask;
  // With equal counts and no block named twice, every entry has its slot, so no search for unnamed
  // entries is needed.
  if (static_cast<size_t>(count) != firsts.size())
    return Damage{"the header counts " + std::to_string(count) + " entries, the blocks hold " +
                  std::to_string(firsts.size())};
  uint16_t previous = 0;
  for (int i = 0; i < count; ++i) {
    if (std::optional<Damage> damage = check_slot(file, firsts, i, previous, book)) return damage;
  }
  for (int i = count; i < kIndexCapacity; ++i)
    if (word_at(file, kIndexOffset + static_cast<size_t>(kSlotSize) * i) != 0 ||
        word_at(file, kIndexOffset + static_cast<size_t>(kSlotSize) * i + 2) != 0)
      return Damage{"index slot " + std::to_string(i) +
                    " lies past the entry count and is not empty"};
  return std::nullopt;
}

}  // namespace

CheckedBook read_phone_book(std::span<const uint8_t> file) {
  PhoneBook book;
  if (std::optional<Damage> damage = check_header(file, book)) return *damage;
  FirstBlocks firsts;
  for (uint32_t block = 1; block <= book.block_count;) {
    PhoneBookEntry entry;
    if (std::optional<Damage> damage = read_entry_blocks(file, book.block_count, block, entry))
      return *damage;
    firsts[block] = entry;
    block += blocks_for(static_cast<int>(entry.text.size()));
  }
  if (std::optional<Damage> damage = check_index(file, firsts, book)) return *damage;
  return book;
}

std::vector<std::string> entry_lines(const std::vector<uint8_t>& text) {
  std::vector<std::string> lines;
  std::string line;
  // A zero byte ends a line even when the line is empty: A 0 0 B gives "A", an empty line and "B".
  for (uint8_t byte : text) {
    if (byte != 0) {
      line.push_back(static_cast<char>(byte));
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace pbkconv
