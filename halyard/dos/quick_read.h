// FileRead of bytes already read ahead, answered by the service entry
// itself (entry.S), before it switches stacks: the state it reads and
// updates, as C++ lays it out and as the assembly names it. The C++ side
// checks every offset below against the structs and the constants they
// stand for.
#pragma once

// The service.
#define HALYARD_QUICK_FILE_READ 10
// The caller's frame: the argument words from SP + 8, five of them.
#define HALYARD_QUICK_ARGUMENTS 8
#define HALYARD_QUICK_FRAME_END 18
// The handle block: its size, its tag as a little-endian word at byte 0,
// the file's serial, and the buffer.
#define HALYARD_QUICK_BLOCK_SIZE 530
#define HALYARD_QUICK_BLOCK_TAG 0x62447968
#define HALYARD_QUICK_SERIAL_AT 4
#define HALYARD_QUICK_BUFFER_AT 18
// The client mark in the caller's PSP.
#define HALYARD_QUICK_MARK_AT 0x48

// FileState
#define HALYARD_FILE_BEGIN 12
#define HALYARD_FILE_END 14

// QuickState
#define HALYARD_QUICK_PSP_AT 0
#define HALYARD_QUICK_MARK 4
#define HALYARD_QUICK_SERIAL 8
#define HALYARD_QUICK_FILE 12
#define HALYARD_QUICK_PSP 14
#define HALYARD_QUICK_SEGMENT 16
#define HALYARD_QUICK_BLOCK 18
#define HALYARD_QUICK_ON 20

#ifndef __ASSEMBLER__

#include <cstddef>
#include <cstdint>

namespace halyard::dos_resident {

// A file's identity and its buffer's state: read-ahead is buffer[begin,
// end), which lies before DOS's position; write-behind is buffer[0,
// pending).
struct FileState {
  uint32_t serial = 0;  // 0: a free entry
  uint32_t client = 0;
  uint16_t segment = 0;  // the client's data segment, which holds the block
  uint16_t block = 0;
  uint16_t begin = 0;
  uint16_t end = 0;
  uint16_t pending = 0;
};

// What the entry needs to know that the caller is the last client, and of
// the file that client found last, refreshed after every call of the full
// path, which alone opens, closes, writes or changes clients. `on` is 0
// while a trace or a --fail rule must see every call, while there is no
// last client or DOS's current PSP cannot be read, and while the file
// found last is not that client's or holds bytes written behind.
struct QuickState {
  uint16_t psp_offset = 0;  // DOS's word that holds the current PSP
  uint16_t psp_segment = 0;
  uint32_t mark = 0;
  uint32_t serial = 0;  // the file's, never 0
  uint16_t file = 0;    // the file's FileState, in the resident's data segment
  uint16_t psp = 0;
  uint16_t segment = 0;  // where the file's block lies
  uint16_t block = 0;
  uint8_t on = 0;
};

static_assert(offsetof(FileState, begin) == HALYARD_FILE_BEGIN);
static_assert(offsetof(FileState, end) == HALYARD_FILE_END);
static_assert(offsetof(QuickState, psp_offset) == HALYARD_QUICK_PSP_AT);
static_assert(offsetof(QuickState, psp_segment) == HALYARD_QUICK_PSP_AT + 2);
static_assert(offsetof(QuickState, mark) == HALYARD_QUICK_MARK);
static_assert(offsetof(QuickState, serial) == HALYARD_QUICK_SERIAL);
static_assert(offsetof(QuickState, file) == HALYARD_QUICK_FILE);
static_assert(offsetof(QuickState, psp) == HALYARD_QUICK_PSP);
static_assert(offsetof(QuickState, segment) == HALYARD_QUICK_SEGMENT);
static_assert(offsetof(QuickState, block) == HALYARD_QUICK_BLOCK);
static_assert(offsetof(QuickState, on) == HALYARD_QUICK_ON);

}  // namespace halyard::dos_resident

extern "C" halyard::dos_resident::QuickState halyard_quick;

#endif
