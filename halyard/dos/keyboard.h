// The DOS side of the macro machine's terminal: the hooks of the keyboard
// service, the stop key and the timer, the resident's queue of typed keys
// that the keyboard hook hands out ahead of the BIOS buffer, the BIOS
// buffer behind it, and the text screen in video memory.
#pragma once

#include <cstdint>
#include <optional>

namespace halyard::dos_resident {

// The vectors the resident hooks, in the order they are taken.
enum class Hooked : uint8_t { kTimer, kKeyboard, kBreak };
inline constexpr int kHookedCount = 3;

// Takes every vector for the hooks of this code or of its copy at
// `segment`, keeping the earlier handlers, straight in the vector table. It
// leaves interrupts off, so that no hook runs before the copy is made.
void take_vectors(uint16_t segment);
// The first hooked vector that no longer points at the resident, if any.
std::optional<Hooked> vector_taken_since();
// Puts back every earlier handler.
void give_back_vectors();
// "timer", "keyboard", "Ctrl-Break", for messages.
const char* vector_name(Hooked which);

// Timer ticks since load, counted by the timer hook.
uint32_t ticks();

// The keys a run typed, waiting for the program.
class TypedQueue {
 public:
  static constexpr uint16_t kSlots = 64;
  bool empty() const { return head_ == tail_; }
  bool full() const { return next(tail_) == head_; }
  bool push(uint16_t word);
  uint16_t front() const { return words_[head_]; }
  void pop();
  void clear() { head_ = tail_; }

 private:
  static uint16_t next(uint16_t at) { return static_cast<uint16_t>((at + 1) % kSlots); }
  uint16_t words_[kSlots] = {};
  uint16_t head_ = 0, tail_ = 0;
};

// The BIOS keyboard service behind the hook, by its earlier handler.
struct BiosKey {
  uint16_t raw;   // as the BIOS gives it: scan code high, character low
  uint16_t word;  // the key word: an extended key's code * 256, else its character
};
std::optional<BiosKey> bios_peek();
BiosKey bios_take();
// The program's own read or peek (function 00h, 01h, 10h or 11h) of the
// BIOS buffer; nothing when a peek finds it empty. A read is only made
// when a peek of its kind found a key.
std::optional<uint16_t> bios_answer(uint8_t function);
// Where the BIOS buffer's next key lies (its head), which moves as keys
// are read.
uint16_t bios_buffer_head();
// The key word of a BIOS word.
uint16_t key_word_of(uint16_t raw);

// The text screen as the BIOS data area describes it; a graphics mode has
// no text screen.
struct TextScreen {
  bool text = false;
  uint16_t segment = 0;  // of the active page
  uint16_t offset = 0;
  uint16_t columns = 0;
  uint16_t rows = 0;
};
TextScreen text_screen();
// Cells (character low, attribute high) of row `row` from `column`; the
// caller keeps the range on the screen.
void read_cells(const TextScreen& s, int column, int row, uint16_t* cells, int count);
void write_cells(const TextScreen& s, int column, int row, const uint16_t* cells, int count);

// Where in a PSP (bytes DOS leaves unused) the resident marks the program
// run it serves, since the next run gets the same PSP.
inline constexpr uint16_t kClientMarkAt = 0x48;

// True while the program run that owns `psp` and carries `mark` has not
// ended: its memory still belongs to it and its PSP still carries the mark.
bool program_running(uint16_t psp, uint32_t mark);

// Waits for the next interrupt.
void idle();

}  // namespace halyard::dos_resident
