#include "halyard/dos/keyboard.h"

#include "host/dos/dos.h"
#include "host/dos/stack_args.h"

extern "C" {
// keyboard.S
extern uint32_t halyard_old_keyboard;
extern uint32_t halyard_old_break;
extern uint32_t halyard_old_tick;
void halyard_keyboard_hook();
void halyard_break_hook();
void halyard_tick_hook();
HALYARD_STACK_ARGS uint32_t halyard_bios_keyboard(uint32_t function);
void halyard_idle();
// Read and written by the hooks.
volatile uint32_t halyard_ticks = 0;
volatile uint8_t halyard_run_on = 0;
volatile uint8_t halyard_break_seen = 0;
}

namespace halyard::dos_resident {
namespace {

struct Vector {
  uint8_t number;
  uint32_t* old;  // in the code segment
  void (*hook)();
  const char* name;
};

const Vector kVectors[kHookedCount] = {
    {0x1C, &halyard_old_tick, &halyard_tick_hook, "timer"},
    {0x16, &halyard_old_keyboard, &halyard_keyboard_hook, "keyboard"},
    {0x1B, &halyard_old_break, &halyard_break_hook, "Ctrl-Break"},
};

constexpr uint32_t kGivenBit = 1u << 16;
constexpr uint8_t kExtendedPeek = 0x11;
constexpr uint8_t kExtendedRead = 0x10;
constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kBufferHeadAt = 0x1A;

dos::FarBlock code_block() {
  return dos::FarBlock{dos::code_segment(), 0x10000};
}

uint32_t get_vector(uint8_t number) {
  dos::Regs r;
  r.ax = static_cast<uint16_t>(0x3500 | number);
  r = dos::call(r);
  return uint32_t{r.es} << 16 | r.bx;
}

void set_vector(uint8_t number, uint32_t vector) {
  dos::Regs r;
  r.ax = static_cast<uint16_t>(0x2500 | number);
  r.ds = static_cast<uint16_t>(vector >> 16);
  r.dx = static_cast<uint16_t>(vector);
  dos::call(r);
}

uint32_t own(const Vector& v, uint16_t segment = dos::code_segment()) {
  return uint32_t{segment} << 16 | static_cast<uint16_t>(reinterpret_cast<uintptr_t>(v.hook));
}

uint32_t old_of(const Vector& v) {
  uint32_t value = 0;
  dos::far_get(code_block(), dos::offset_of(v.old), &value, sizeof value);
  return value;
}

template <class T>
T bios_data(uint16_t at) {
  T value{};
  dos::far_get(dos::FarBlock{kBiosData, 0x100}, at, &value, sizeof value);
  return value;
}

}  // namespace

void take_vectors(uint16_t segment) {
  constexpr uint16_t kVectorTable = 0;
  asm volatile("cli" ::: "memory");
  for (const Vector& v : kVectors) {
    const auto at = static_cast<uint16_t>(v.number * sizeof(uint32_t));
    uint32_t vector = 0;
    dos::far_read_checked(kVectorTable, at, &vector, sizeof vector);
    dos::far_write_checked(dos::code_segment(), dos::offset_of(v.old), &vector, sizeof vector);
    vector = own(v, segment);
    dos::far_write_checked(kVectorTable, at, &vector, sizeof vector);
  }
}

std::optional<Hooked> vector_taken_since() {
  for (int i = 0; i < kHookedCount; ++i)
    if (get_vector(kVectors[i].number) != own(kVectors[i])) return static_cast<Hooked>(i);
  return std::nullopt;
}

void give_back_vectors() {
  for (const Vector& v : kVectors) set_vector(v.number, old_of(v));
}

const char* vector_name(Hooked which) {
  return kVectors[static_cast<int>(which)].name;
}

uint32_t ticks() {
  return halyard_ticks;
}

bool TypedQueue::push(uint16_t word) {
  if (full()) return false;
  words_[tail_] = word;
  tail_ = next(tail_);
  return true;
}

void TypedQueue::pop() {
  if (!empty()) head_ = next(head_);
}

uint16_t key_word_of(uint16_t raw) {
  const auto character = static_cast<uint8_t>(raw);
  const auto scan = static_cast<uint8_t>(raw >> 8);
  if (character == 0 || (character == 0xE0 && scan != 0)) return static_cast<uint16_t>(scan << 8);
  return character;
}

std::optional<BiosKey> bios_peek() {
  const uint32_t r = halyard_bios_keyboard(kExtendedPeek);
  if ((r & kGivenBit) == 0) return std::nullopt;
  const auto raw = static_cast<uint16_t>(r);
  return BiosKey{raw, key_word_of(raw)};
}

uint16_t bios_buffer_head() {
  return bios_data<uint16_t>(kBufferHeadAt);
}

BiosKey bios_take() {
  const auto raw = static_cast<uint16_t>(halyard_bios_keyboard(kExtendedRead));
  return BiosKey{raw, key_word_of(raw)};
}

std::optional<uint16_t> bios_answer(uint8_t function) {
  const uint32_t peek = halyard_bios_keyboard(function | 1u);
  if ((peek & kGivenBit) == 0) return std::nullopt;
  if ((function & 1) != 0) return static_cast<uint16_t>(peek);
  return static_cast<uint16_t>(halyard_bios_keyboard(function));
}

TextScreen text_screen() {
  TextScreen s;
  const auto mode = static_cast<uint8_t>(bios_data<uint8_t>(0x49) & 0x7F);
  s.text = mode <= 3 || mode == 7;
  s.segment = mode == 7 ? 0xB000 : 0xB800;
  s.offset = bios_data<uint16_t>(0x4E);
  s.columns = bios_data<uint16_t>(0x4A);
  const uint8_t last_row = bios_data<uint8_t>(0x84);
  s.rows = last_row == 0 ? 25 : static_cast<uint16_t>(last_row + 1);
  // A screen that does not fit its 32 KiB window is no screen to draw on.
  if (s.columns == 0 || uint32_t{s.offset} + uint32_t{s.columns} * s.rows * 2 > 0x8000)
    s.text = false;
  return s;
}

void read_cells(const TextScreen& s, int column, int row, uint16_t* cells, int count) {
  const uint32_t at = s.offset + (static_cast<uint32_t>(row) * s.columns + column) * 2;
  dos::far_get(dos::FarBlock{s.segment, 0x8000}, at, cells, static_cast<size_t>(count) * 2);
}

void write_cells(const TextScreen& s, int column, int row, const uint16_t* cells, int count) {
  const uint32_t at = s.offset + (static_cast<uint32_t>(row) * s.columns + column) * 2;
  dos::far_put(dos::FarBlock{s.segment, 0x8000}, at, cells, static_cast<size_t>(count) * 2);
}

bool program_running(uint16_t psp, uint32_t mark) {
  if (psp == 0) return false;
  uint16_t owner = 0;
  dos::far_get(dos::FarBlock{static_cast<uint16_t>(psp - 1), 16}, 1, &owner, sizeof owner);
  uint32_t carried = 0;
  dos::far_get(dos::FarBlock{psp, 0x100}, kClientMarkAt, &carried, sizeof carried);
  return owner == psp && carried == mark;
}

void idle() {
  halyard_idle();
}

}  // namespace halyard::dos_resident
