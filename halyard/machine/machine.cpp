/*
 * Runs compiled macro bodies item by item, typing into a terminal, drawing boxes and waiting for
 * the user as the items ask. Control is a state machine on phase_: step() advances it until
 * something must be waited for, and user_key() moves it on from the phases that wait for a key.
 * The current frame holds the position in a body, and the digit variables of nested calls lie end
 * to end in one pool. An item that has to wait for typed keys rewinds the frame to its first word
 * and runs again on a later step.
 */
#include "halyard/machine/machine.h"

#include <algorithm>

#include "keys/compiled_form.h"
#include "keys/key_codes.h"
#include "keys/key_names.h"
#include "keys/sink.h"

namespace machine {
namespace {

constexpr uint16_t kEnter = 0x0D;
constexpr uint16_t kEscape = 0x1B;
constexpr uint16_t kBackspace = 0x08;
constexpr uint16_t kDelete = 0x7F;
// Extended keys have their code in the high byte over a zero low byte, so 72 << 8 is 0x4800 and
// cannot be mistaken for a character.
constexpr uint16_t kUp = 72 << 8;
constexpr uint16_t kDown = 80 << 8;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kBlank = ' ';
constexpr uint8_t kCursor = '_';

// Code page 437 single-line box characters.
constexpr uint8_t kTopLeft = 0xDA, kTopRight = 0xBF, kBottomLeft = 0xC0, kBottomRight = 0xD9;
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3;

constexpr char kTooDeep[] = "Macro calls nest more than 8 deep: the macro stops.";

// Accepts a plain character (0x0041) or an extended key (0x4800). A code with both bytes set, such
// as 0x4801, is neither.
bool is_keystroke(uint16_t code) {
  return code <= 0xFF || ((code & 0xFF) == 0 && (code >> 8) <= keys::kLastExtendedKey);
}
// kNoKey is excluded by name, so it does not count as an accelerator whatever its high byte is.
bool is_accelerator(uint16_t code) {
  return (code & 0xFF00) == keys::kAccelerator && code != protocol::kNoKey;
}
// The low byte carries the number itself, 0 to 255.
bool is_count(uint16_t code) {
  return (code & 0xFF00) == keys::kCount;
}
// A key for the program: itself, or the Alt form of an accelerator.
uint16_t typed_form(uint16_t code) {
  if (is_accelerator(code)) return keys::alt_form(code);
  return is_keystroke(code) ? code : protocol::kNoKey;
}
// Characters from 0x80 to 0xFF count too. Extended keys lie above 0xFF and fail the test, so
// callers can cut an accepted key to one byte.
bool is_printable(uint16_t key) {
  return key >= ' ' && key <= 0xFF && key != kDelete;
}
// The signed difference keeps the test right when the tick counter wraps: with end 5 and now
// 0xFFFFFFFE the difference is -7, not reached; at now 6 it is 1. It holds while the two are less
// than 2^31 ticks apart.
bool ticks_reached(uint32_t now, uint32_t end) {
  return static_cast<int32_t>(now - end) >= 0;
}

// Has static lifetime because variable() returns a reference to it.
const Text kEmpty{};

}  // namespace

// A row of a box, blank-padded to its width.
class Row {
 public:
  // The clamp keeps width_ within the array, and put() and set() rely on that for their bounds.
  explicit Row(int width) : width_(std::clamp(width, 0, kBoxWidthCap)) {
    std::fill(bytes_.begin(), bytes_.end(), kBlank);
  }
  // Drops what does not fit, so length() stops at the width.
  void put(uint8_t c) {
    if (at_ < width_) bytes_[static_cast<size_t>(at_++)] = c;
  }
  // Overwrites one cell without moving the place where put() writes next.
  void set(int at, uint8_t c) {
    if (at >= 0 && at < width_) bytes_[static_cast<size_t>(at)] = c;
  }
  int length() const { return at_; }
  // Gives the full width, blanks included, so drawing a row also wipes what stood there before.
  std::span<const uint8_t> bytes() const { return {bytes_.data(), static_cast<size_t>(width_)}; }

 private:
  std::array<uint8_t, kBoxWidthCap> bytes_;
  int width_;
  int at_ = 0;
};

namespace {

// Writes a name into a Row, as far as it fits.
class RowSink final : public keys::Sink {
 public:
  explicit RowSink(Row& row) : row_(row) {}
  void write(std::string_view text) override {
    for (char c : text) row_.put(static_cast<uint8_t>(c));
  }

 private:
  Row& row_;
};

}  // namespace

// Keeps references to the store, the terminal and the log, so all three must outlive the machine.
Machine::Machine(const halyard::MacroStore& store, Terminal& terminal, RunLog& log, Options options)
    : store_(store), terminal_(terminal), log_(log), options_(options) {}

// ---- Keys from the user ----

KeyUse Machine::user_key(uint16_t key) {
  // Tested before the box and the hot keys, so the stop key works in every phase.
  if (key == options_.stop_key && key != protocol::kNoKey) {
    stop();
    return KeyUse::kSwallow;
  }
  if (box_open_) {
    box_key(key);
    return KeyUse::kSwallow;
  }
  const int hot = hot_slot(key);
  if (hot >= 0) {
    // A hot key pressed during a run is swallowed without effect. It does not restart the run, and
    // it does not satisfy a CharIn or LineIn.
    if (!running()) {
      start(hot);
      log_.record_hot_key_run(hot, store_);
    }
    return KeyUse::kSwallow;
  }
  // The key that ends a CharIn, like those a LineIn collects, is also passed on to the program.
  if (phase_ == Phase::kCharIn) phase_ = Phase::kItems;
  if (phase_ == Phase::kLineIn) line_key(key);
  return KeyUse::kPass;
}

// Keeps a copy of the line in paste_ while the program gets the same keys. Characters past
// kTextCap are left out of the copy only.
void Machine::line_key(uint16_t key) {
  if (key == kEnter) {
    phase_ = Phase::kItems;
  } else if (key == kBackspace) {
    if (paste_.length > 0) --paste_.length;
  } else if (is_printable(key) && paste_.length < kTextCap) {
    paste_.bytes[paste_.length++] = static_cast<uint8_t>(key);
  }
}

void Machine::box_key(uint16_t key) {
  // The run has already failed here, so any key ends it, where an ordinary message would go on to
  // the next item.
  if (phase_ == Phase::kLastWord) return end_run();
  if (key == kEscape) return end_run();
  switch (phase_) {
    case Phase::kMenu:
      return menu_key(key);
    case Phase::kInput:
      return input_key(key);
    default:  // a message: any key
      close_box();
      phase_ = Phase::kItems;
  }
}

void Machine::menu_key(uint16_t key) {
  const int count = menu_.count;
  // The selection stops at both ends of the list instead of wrapping round.
  if (key == kUp && menu_.selected > 0) {
    --menu_.selected;
    draw_menu();
  } else if (key == kDown && menu_.selected + 1 < count) {
    ++menu_.selected;
    draw_menu();
  } else if (key == kEnter) {
    menu_pick(menu_.items[menu_.selected]);
  } else if (key >= '0' && key <= '9') {
    // Matches the digits write_menu_row() shows: '1' picks index 0, '9' index 8 and '0' index 9. A
    // digit past the last item does nothing.
    const int index = key == '0' ? 9 : key - '1';
    if (index < count) menu_pick(menu_.items[static_cast<size_t>(index)]);
  }
}

void Machine::input_key(uint16_t key) {
  if (key == kEnter) {
    // Enter is the one way to store the line. Escape is taken by box_key() and ends the run with
    // the variable unchanged.
    set_variable(input_variable_, input_);
    close_box();
    phase_ = Phase::kItems;
    return;
  }
  if (key == kBackspace) {
    if (input_.length > 0) --input_.length;
  } else if (is_printable(key) && input_.length < kTextCap) {
    input_.bytes[input_.length++] = static_cast<uint8_t>(key);
  } else {
    return;
  }
  draw_input_field();
}

// ---- Runs ----

void Machine::request_run(int slot, uint32_t client) {
  if (!halyard::MacroStore::is_slot(slot)) return;
  if (queued_ == kQueueCap) {
    ++dropped_;
    log_.record_dropped_run(slot);
    return;
  }
  queue_[queued_++] = {static_cast<int16_t>(slot), client};
}

// Only marks the client's requests as ready. start_waiting() starts them from the next step() that
// finds the machine idle.
void Machine::client_ended(uint32_t client) {
  for (int i = 0; i < queued_; ++i)
    if (queue_[static_cast<size_t>(i)].client == client) queue_[static_cast<size_t>(i)].client = 0;
}

// The run has to end because its frames hold positions in bodies that may be about to change. The
// paste text and the waiting runs are kept.
void Machine::store_changing() {
  end_run();
  for (Text& t : letters_) t.length = 0;
  window_slot_ = -1;
}

void Machine::stop() {
  end_run();
}

bool Machine::start_waiting() {
  // Only the head of the queue is looked at: a later request that is ready still waits behind one
  // whose client has not ended, which keeps the order of the requests.
  if (queued_ == 0 || queue_[0].client != 0) return false;
  const int slot = queue_[0].slot;
  std::copy(queue_.begin() + 1, queue_.begin() + queued_, queue_.begin());
  --queued_;
  start(slot);
  return true;
}

// Resets only the bottom frame, since call() fills in each deeper one. Zero digit lengths make %0
// to %9 empty, while %a to %z keep their values from earlier runs.
void Machine::start(int slot) {
  end_run();
  depth_ = 0;
  Frame& f = frames_[0];
  f.slot = static_cast<int16_t>(slot);
  f.at = 0;
  f.digits_at = 0;
  f.digit_lengths = {};
  phase_ = Phase::kItems;
}

// Also drops keys and text still to be typed, so nothing left over reaches the next run. Waiting
// runs stay queued.
void Machine::end_run() {
  if (box_open_) close_box();
  phase_ = Phase::kIdle;
  depth_ = 0;
  pending_key_ = protocol::kNoKey;
  typing_ = nullptr;
}

// After a call the caller goes on where its own frame stopped, just past the call. The callee's
// digits leave the pool by themselves, because the end of the pool is worked out from the current
// frame.
bool Machine::end_macro() {
  if (depth_ == 0) {
    end_run();
  } else {
    --depth_;
  }
  return true;
}

// Puts the parameters in the pool right after the caller's digits and makes them %1 onwards; %0 is
// empty. With base 10 and values "AB" and "C", %1 takes bytes 10 and 11, %2 takes byte 12, and the
// callee's digits_at is 10.
void Machine::call(int slot, const Parameters& params) {
  // frames_ has kCallDepth + 1 entries, so at this depth there is no frame left for a callee.
  if (depth_ == kCallDepth) return fail(kTooDeep);
  // The callee's parameters are the caller's values at the call.
  Text value;
  Frame& callee = frames_[depth_ + 1u];
  const uint16_t base = digits_end();
  callee.digit_lengths = {};
  uint16_t at = base;
  for (int i = 0; i < params.count; ++i) {
    value = variable(params.numbers[static_cast<size_t>(i)]);
    // Once the pool is full the remaining parameters are cut short or empty, and the call still
    // goes ahead.
    const int n = std::min<int>(value.length, kDigitPool - at);
    std::copy_n(value.bytes.begin(), n, digit_pool_.begin() + at);
    callee.digit_lengths[static_cast<size_t>(i) + 1] = static_cast<uint8_t>(n);
    at = static_cast<uint16_t>(at + n);
  }
  callee.digits_at = base;
  callee.slot = static_cast<int16_t>(slot);
  callee.at = 0;
  // Raised last: until here variable() and digits_end() must still see the caller's frame.
  ++depth_;
}

// Shows the message and leaves the run in kLastWord until a key comes. If no box can be opened, no
// key could close it, so the run ends at once.
void Machine::fail(const char* message) {
  phase_ = Phase::kLastWord;
  if (!open_message(MessageText{.size = text_length(message), .rom = message}, 0, 0, true))
    end_run();
}

uint16_t Machine::text_length(const char* text) {
  uint16_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// ---- Steps ----

Wait Machine::step() {
  window_slot_ = -1;  // the store may have changed since the last step
  Wait wait = Wait::kMore;
  // The limit hands control back from a macro that loops without typing: after kStepItems rounds
  // the caller gets kMore.
  for (int n = 0; n < kStepItems; ++n)
    if (!advance(wait)) return wait;
  return Wait::kMore;
}

// Returns true when there was progress and the loop in step() may go on, false when wait says what
// to wait for.
bool Machine::advance(Wait& wait) {
  switch (phase_) {
    case Phase::kIdle:
      if (start_waiting()) return true;
      wait = queued_ > 0 ? Wait::kClient : Wait::kIdle;
      return false;
    case Phase::kPause:
      if (!ticks_reached(terminal_.ticks(), pause_end_)) {
        wait = Wait::kTicks;
        return false;
      }
      phase_ = Phase::kItems;
      return true;
    case Phase::kItems:
      return run_item(wait);
    // CharIn, LineIn and the boxes leave their phase through user_key(), so stepping again changes
    // nothing.
    default:
      wait = Wait::kUserKey;
      return false;
  }
}

// Types what earlier items queued, the single key before the text. When the terminal refuses a key
// the position stays as it is, and the next step tries the same key again.
bool Machine::drain_typing(Wait& wait) {
  if (pending_key_ != protocol::kNoKey) {
    if (!terminal_.type(pending_key_)) {
      wait = Wait::kTypedRead;
      return false;
    }
    pending_key_ = protocol::kNoKey;
  }
  while (typing_ != nullptr && typing_at_ < typing_->length) {
    if (!terminal_.type(typing_->bytes[typing_at_])) {
      wait = Wait::kTypedRead;
      return false;
    }
    ++typing_at_;
  }
  typing_ = nullptr;
  return true;
}

// Holds a statement back until the program has read all typed keys. The frame goes back to the
// start of the item, so the caller must not have changed anything that a second run of the
// statement would get wrong.
bool Machine::typed_wait(Wait& wait) {
  if (terminal_.typed_all_read()) return false;
  frame().at = item_at_;
  wait = Wait::kTypedRead;
  return true;
}

bool Machine::run_item(Wait& wait) {
  if (!drain_typing(wait)) return false;
  // Remembered so that typed_wait(), or a key refused further down, can rewind to the item's first
  // word.
  item_at_ = frame().at;
  uint16_t code = 0;
  if (!read_word(code)) return end_macro();
  switch (code) {
    case keys::kCharIn:
    case keys::kLineIn:
      if (typed_wait(wait)) return false;
      if (code == keys::kLineIn) paste_.length = 0;
      phase_ = code == keys::kCharIn ? Phase::kCharIn : Phase::kLineIn;
      return true;
    case keys::kPaste:
      // Types straight from paste_ without a copy. That holds because paste_ changes only from
      // LineIn on, and no item runs before this text is drained.
      queue_text(paste_);
      return true;
    case keys::kGoto:
      return run_goto();
    case keys::kMenu:
      return statement_menu(wait);
    case keys::kText:
      return statement_text(wait);
    case keys::kIf:
      return statement_if(wait);
    case keys::kLet:
      return statement_let();
    case keys::kInput:
      return statement_input(wait);
    case keys::kGosub:
      return statement_gosub();
    case keys::kType:
      return statement_type();
  }
  if (is_count(code)) {
    if (typed_wait(wait)) return false;
    // The low byte is the length in ticks: a count of 18 met at tick 1000 pauses until tick 1018.
    pause_end_ = terminal_.ticks() + (code & 0xFF);
    phase_ = Phase::kPause;
    return true;
  }
  const uint16_t key = typed_form(code);
  if (key == protocol::kNoKey) return true;  // no item, or 0xFF00: nothing
  if (!terminal_.type(key)) {
    frame().at = item_at_;
    wait = Wait::kTypedRead;
    return false;
  }
  return true;
}

bool Machine::run_goto() {
  const uint16_t after = frame().at;
  uint16_t target = 0;
  if (!read_word(target)) return end_macro();
  if (typed_form(target) == protocol::kNoKey && !is_accelerator(target)) {
    frame().at = after;  // a count or a statement: it runs
    return true;
  }
  go_to(target);
  return true;
}

// Continues in the slot whose key is target, or else types target as a key. The jump reuses the
// current frame, so the digits are kept and a macro that goes to itself does not nest deeper.
void Machine::go_to(uint16_t target) {
  if (typed_form(target) == protocol::kNoKey && !is_accelerator(target)) return;
  const int slot = slot_for(target);
  if (slot >= 0) {
    frame().slot = static_cast<int16_t>(slot);
    frame().at = 0;
    return;
  }
  // Queued instead of typed here, because the terminal may refuse it; drain_typing() repeats it
  // until it is taken.
  pending_key_ = typed_form(target);
}

// Keeps a pointer, so the text must stay in place and unchanged until drain_typing() has finished
// with it.
void Machine::queue_text(const Text& text) {
  typing_ = &text;
  typing_at_ = 0;
}

// ---- Statements: each ends the run quietly when the body ends inside it ----

bool Machine::quiet_end() {
  end_run();
  // True lets the same step() carry on from idle and start a waiting run.
  return true;
}

bool Machine::statement_menu(Wait& wait) {
  if (typed_wait(wait)) return false;
  // Two rows go to the frame: a 25-row screen leaves 23.
  const int rows = std::min(terminal_.screen_size().rows - 2, kMenuRows);
  menu_.count = 0;
  menu_.selected = 0;
  bool closed = false, listed = false;
  // Reads on to the end mark even when the menu is full, since the next item starts after it.
  // Words that are no key, accelerator or count are skipped.
  for (uint16_t item = 0; !closed && read_word(item);) {
    closed = item == keys::kMenuEnd;
    if (closed ||
        (typed_form(item) == protocol::kNoKey && !is_accelerator(item) && !is_count(item)))
      continue;
    listed = true;
    if (menu_.count < rows) menu_.items[menu_.count++] = item;
  }
  if (!closed) return quiet_end();
  // An empty list is passed over and the macro goes on, unlike a list with items that finds no
  // room.
  if (!listed) return true;
  phase_ = Phase::kMenu;
  // Without a text screen no row fits, and the box ends the run.
  if (menu_.count == 0 || !open_menu()) end_run();
  return true;
}

bool Machine::statement_text(Wait& wait) {
  if (typed_wait(wait)) return false;
  uint16_t column = 0, row = 0, size = 0, end = 0;
  if (!read_word(column) || !read_word(row) || !read_word(size)) return quiet_end();
  const uint16_t text_at = frame().at;
  // Checked before the position moves, so the text lies wholly inside the body.
  if (body_length() - text_at < size) return quiet_end();
  frame().at = static_cast<uint16_t>(text_at + size);
  if (!read_word(end)) return quiet_end();
  MessageText text{.slot = frame().slot, .at = text_at, .size = size};
  // A closing CR LF would add an empty line to the box: "Hi" with CR LF has size 4 and is shown as
  // size 2.
  if (size >= 2 && text.byte(store_, size - 2u) == kCarriageReturn &&
      text.byte(store_, size - 1u) == kLineFeed)
    text.size = static_cast<uint16_t>(size - 2);
  phase_ = Phase::kMessage;
  if (!open_message(text, static_cast<int16_t>(column), static_cast<int16_t>(row), false))
    end_run();
  return true;
}

bool Machine::read_string(StringAt& s) {
  s.at = frame().at;
  s.size = 0;
  // Leaves the position after the NUL, which size does not count. A body that ends before the NUL
  // gives false.
  for (uint8_t c = 0;;) {
    if (!read_byte(c)) return false;
    if (c == 0) return true;
    ++s.size;
  }
}

bool Machine::statement_if(Wait& wait) {
  uint16_t first = 0, second = 0, target = 0;
  if (!read_word(first) || !read_word(second)) return quiet_end();
  // The first word chooses the form: the mark means that second is a variable number, otherwise
  // first is the row and second the column of a place on the screen.
  const bool on_screen = first != keys::kVariableMark;
  // The screen is compared only after the program has read its keys. A variable does not depend on
  // that and is compared at once.
  if (on_screen && typed_wait(wait)) return false;
  StringAt text;
  if (!read_string(text) || !read_word(target)) return quiet_end();
  const bool match =
      on_screen ? screen_shows(static_cast<int16_t>(second), static_cast<int16_t>(first), text)
                : same_text(variable(second), text);
  if (match) go_to(target);
  return true;
}

// The whole text must match byte for byte, so one longer than kTextCap equals no variable.
bool Machine::same_text(const Text& v, const StringAt& s) const {
  if (v.length != s.size) return false;
  for (int i = 0; i < v.length; ++i)
    if (v.bytes[static_cast<size_t>(i)] != body_byte(s.at + i)) return false;
  return true;
}

bool Machine::screen_shows(int column, int row, const StringAt& s) const {
  const ScreenSize screen = terminal_.screen_size();
  // A place off the screen, or a text that would run past the end of the row, counts as no match.
  if (column < 0 || row < 0 || row >= screen.rows || column >= screen.columns) return false;
  if (s.size > screen.columns - column) return false;
  std::array<uint8_t, 16> cells;
  for (int done = 0; done < s.size;) {
    // Reads at most 16 cells at a time: 40 characters take reads of 16, 16 and 8.
    const int n = std::min<int>(cells.size(), s.size - done);
    terminal_.read_chars(column + done, row, {cells.data(), static_cast<size_t>(n)});
    for (int i = 0; i < n; ++i)
      if (cells[static_cast<size_t>(i)] != body_byte(s.at + done + i)) return false;
    done += n;
  }
  return true;
}

bool Machine::statement_let() {
  uint16_t number = 0;
  StringAt text;
  if (!read_word(number) || !read_string(text)) return quiet_end();
  Text value;
  copy_text(text, value);
  set_variable(number, value);
  return true;
}

// Cuts the value at kTextCap bytes. The frame is already past the whole string, so what is cut off
// is not run as items.
void Machine::copy_text(const StringAt& s, Text& into) const {
  into.length = static_cast<uint8_t>(std::min<int>(s.size, kTextCap));
  for (int i = 0; i < into.length; ++i) into.bytes[static_cast<size_t>(i)] = body_byte(s.at + i);
}

bool Machine::statement_input(Wait& wait) {
  if (typed_wait(wait)) return false;
  StringAt prompt;
  uint16_t number = 0;
  if (!read_string(prompt) || !read_word(number)) return quiet_end();
  input_variable_ = number;
  input_.length = 0;
  phase_ = Phase::kInput;
  if (!open_input(prompt)) end_run();
  return true;
}

bool Machine::statement_gosub() {
  Parameters params;
  uint16_t word = 0, target = 0;
  for (;;) {
    if (!read_word(word)) return quiet_end();
    if (word == keys::kVariableMark) break;
    // Words beyond the ninth are read and dropped, so the target after the mark is still found.
    if (params.count < static_cast<int>(params.numbers.size()))
      params.numbers[static_cast<size_t>(params.count++)] = word;
  }
  if (!read_word(target)) return quiet_end();
  if (target == protocol::kNoKey) return true;
  const int slot = slot_for(target);
  if (slot >= 0)
    call(slot, params);
  else
    pending_key_ = typed_form(target);
  return true;
}

bool Machine::statement_type() {
  uint16_t number = 0;
  if (!read_word(number)) return quiet_end();
  // Copied because variable() may return digit_view_, which the next look-up of a digit overwrites
  // while the text is still being typed.
  typed_ = variable(number);
  queue_text(typed_);
  return true;
}

void Machine::menu_pick(uint16_t item) {
  // The menu closes and the phase is set before the call: a call nested too deep opens a message
  // box and sets kLastWord, and both must stand.
  close_box();
  phase_ = Phase::kItems;
  const int slot = slot_for(item);
  // A picked macro is called, not jumped to, so the run comes back to the item after the menu.
  if (slot >= 0) return call(slot, Parameters{});
  if (is_count(item)) {
    pause_end_ = terminal_.ticks() + (item & 0xFF);
    phase_ = Phase::kPause;
    return;
  }
  pending_key_ = typed_form(item);
}

// ---- Boxes ----

uint8_t Machine::MessageText::byte(const halyard::MacroStore& store, uint16_t i) const {
  if (rom != nullptr) return static_cast<uint8_t>(rom[i]);
  uint8_t c = 0;
  store.read_body(slot, at + uint32_t{i}, {&c, 1});
  return c;
}

// Lines end at CR LF, or at a lone CR or LF.
template <class F>
void Machine::for_each_line(const MessageText& text, F line) const {
  // Calls line(from, to) with to exclusive. "A", CR, LF, "B" gives (0, 1) and (3, 4); an empty
  // text gives one empty line.
  uint16_t start = 0;
  for (uint16_t i = 0;; ++i) {
    if (i == text.size) return line(start, i);
    const uint8_t c = text.byte(store_, i);
    if (c != kCarriageReturn && c != kLineFeed) continue;
    line(start, i);
    if (c == kCarriageReturn && i + 1u < text.size && text.byte(store_, i + 1u) == kLineFeed) ++i;
    start = static_cast<uint16_t>(i + 1);
  }
}

bool Machine::place_box(BoxArea& area, int inner_width, int inner_height) {
  const ScreenSize screen = terminal_.screen_size();
  // The frame takes two rows and two columns, so anything under 3 by 3 has no room for contents.
  if (screen.rows < 3 || screen.columns < 3) return false;
  area.width = std::min({inner_width + 2, screen.columns, kBoxWidthCap});
  area.height = std::min(inner_height + 2, screen.rows);
  // Clamped after the width, which is at most the screen's, so the upper bound is not negative. On
  // 80 columns a box 22 wide asked for at column 70 moves to 58.
  area.column = std::clamp(area.column, 0, screen.columns - area.width);
  area.row = std::clamp(area.row, 0, screen.rows - area.height);
  if (!terminal_.open_box(area)) return false;
  // Stored before draw_frame(), which takes its place and size from box_.
  box_ = area;
  box_open_ = true;
  draw_frame();
  return true;
}

void Machine::draw_frame() const {
  Row edge(box_.width);
  edge.put(kTopLeft);
  for (int i = 2; i < box_.width; ++i) edge.put(kHorizontal);
  edge.put(kTopRight);
  terminal_.put_chars(box_.column, box_.row, edge.bytes(), Shade::kNormal);
  // The bottom edge is the same row with its two corners replaced.
  edge.set(0, kBottomLeft);
  edge.set(box_.width - 1, kBottomRight);
  terminal_.put_chars(box_.column, box_.row + box_.height - 1, edge.bytes(), Shade::kNormal);
}

// One inner row, framed on both sides.
void Machine::put_inner(int line, const Row& inner, Shade shade) const {
  // Lines below the box's height are dropped here, so a text taller than the screen is simply cut.
  if (line < 0 || line >= box_.height - 2) return;
  const uint8_t side = kVertical;
  terminal_.put_chars(box_.column, box_.row + 1 + line, {&side, 1}, Shade::kNormal);
  terminal_.put_chars(box_.column + 1, box_.row + 1 + line, inner.bytes(), shade);
  terminal_.put_chars(box_.column + box_.width - 1, box_.row + 1 + line, {&side, 1},
                      Shade::kNormal);
}

bool Machine::open_message(const MessageText& text, int column, int row, bool centred) {
  int width = 0, height = 0;
  // A first pass measures the text and a second draws it, because the box must be placed before
  // any row is written.
  for_each_line(text, [&](uint16_t from, uint16_t to) {
    width = std::max(width, to - from);
    ++height;
  });
  const ScreenSize screen = terminal_.screen_size();
  BoxArea area{.column = std::max(column, 0), .row = std::max(row, 0)};
  if (centred) {
    // May go negative for a text wider than the screen; place_box() brings it back to 0.
    area.column = (screen.columns - width - 2) / 2;
    area.row = (screen.rows - height - 2) / 2;
  }
  if (!place_box(area, width, height)) return false;
  int line = 0;
  for_each_line(text, [&](uint16_t from, uint16_t to) {
    Row inner(box_.width - 2);
    for (uint16_t i = from; i < to && inner.length() < box_.width - 2; ++i)
      inner.put(text.byte(store_, i));
    put_inner(line++, inner, Shade::kNormal);
  });
  return true;
}

bool Machine::open_menu() {
  int width = 0;
  for (int i = 0; i < menu_.count; ++i) {
    // A scratch row at the full cap. Measuring with write_menu_row() itself keeps the box as wide
    // as the rows drawn later.
    Row row(kBoxWidthCap);
    write_menu_row(i, row);
    width = std::max(width, row.length());
  }
  const ScreenSize screen = terminal_.screen_size();
  BoxArea area{.column = (screen.columns - width - 2) / 2,
               .row = (screen.rows - menu_.count - 2) / 2};
  if (!place_box(area, width, menu_.count)) return false;
  draw_menu();
  return true;
}

void Machine::write_menu_row(int index, Row& row) const {
  const uint16_t item = menu_.items[static_cast<size_t>(index)];
  // Index 0 shows '1' and index 9 shows '0', the digits menu_key() accepts.
  row.put(index < keys::kMenuItems ? static_cast<uint8_t>('0' + (index + 1) % 10) : kBlank);
  row.put(kBlank);
  const int slot = slot_for(item);
  if (slot >= 0) {
    const auto& description = store_.slot(slot).description;
    // Trailing blanks do not count towards the width, and a description of blanks alone falls
    // through to the key's name.
    size_t length = description.size();
    while (length > 0 && description[length - 1] == kBlank) --length;
    if (length > 0) {
      for (size_t i = 0; i < length; ++i) row.put(description[i]);
      return;
    }
  }
  RowSink name(row);
  if (is_count(item)) {
    // A count is shown as D and its number, such as D18.
    name.put('D');
    keys::write_decimal(name, item & 0xFF);
  } else if (is_accelerator(item) && keys::alt_form(item) != protocol::kNoKey) {
    keys::write_key_name(name, keys::alt_form(item));
  } else {
    keys::write_key_name(name, item);
  }
}

void Machine::draw_menu() const {
  for (int i = 0; i < menu_.count; ++i) {
    Row row(box_.width - 2);
    write_menu_row(i, row);
    put_inner(i, row, i == menu_.selected ? Shade::kSelected : Shade::kNormal);
  }
}

bool Machine::open_input(const StringAt& prompt) {
  const ScreenSize screen = terminal_.screen_size();
  // Leaves room for a full line of kTextCap characters and the cursor after it.
  const int width = std::max<int>(prompt.size, kTextCap + 1);
  BoxArea area{.column = (screen.columns - width - 2) / 2, .row = (screen.rows - 4) / 2};
  if (!place_box(area, width, 2)) return false;
  Row line(box_.width - 2);
  for (int i = 0; i < prompt.size && line.length() < box_.width - 2; ++i)
    line.put(body_byte(prompt.at + i));
  put_inner(0, line, Shade::kNormal);
  draw_input_field();
  return true;
}

// The field shows the line's end and the cursor after it.
void Machine::draw_input_field() const {
  // The frame takes two columns and the cursor one. In a box 40 wide room is 37, so a line of 50
  // characters is shown from index 13.
  const int room = box_.width - 3;
  const int first = std::max(0, input_.length - room);
  Row field(box_.width - 2);
  for (int i = first; i < input_.length; ++i) field.put(input_.bytes[static_cast<size_t>(i)]);
  field.put(kCursor);
  put_inner(1, field, Shade::kSelected);
}

void Machine::close_box() {
  // Makes a second call harmless, so the terminal gets one close for each box opened.
  if (!box_open_) return;
  box_open_ = false;
  terminal_.close_box();
}

// ---- The store ----

int Machine::hot_slot(uint16_t key) const {
  if (key == 0 || key == protocol::kNoKey) return -1;
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    const halyard::SlotRecord& s = store_.slot(i);
    // Slots with an empty body are passed over here, whereas slot_for() accepts them.
    if (s.length == 0 || s.key == protocol::kNoKey) continue;
    if (s.key == key || (is_accelerator(s.key) && keys::alt_form(s.key) == key)) return i;
  }
  return -1;
}

// The first slot with exactly this key wins. Accelerators are compared as stored, not by the Alt
// form that hot_slot() also accepts.
int Machine::slot_for(uint16_t target) const {
  if (target == protocol::kNoKey) return -1;
  for (int i = 0; i < protocol::kSlotCount; ++i)
    if (store_.slot(i).key == target) return i;
  return -1;
}

const Text& Machine::variable(uint16_t number) const {
  if (number < kLetterVariables) return letters_[number];
  if (number >= kVariableFirstDigit && number < kVariableFirstDigit + kDigitVariables) {
    const int digit = number - kVariableFirstDigit;
    const uint16_t at = digit_at(digit);
    // A digit is the running call's own. The reference returned stays good only until the next
    // digit is looked up, so callers that keep the value copy it.
    digit_view_.length = frames_[depth_].digit_lengths[static_cast<size_t>(digit)];
    std::copy_n(digit_pool_.begin() + at, digit_view_.length, digit_view_.bytes.begin());
    return digit_view_;
  }
  return kEmpty;
}

void Machine::set_variable(uint16_t number, const Text& value) {
  if (number < kLetterVariables)
    letters_[number] = value;
  else if (number >= kVariableFirstDigit && number < kVariableFirstDigit + kDigitVariables)
    set_digit(number - kVariableFirstDigit, value);
}

// Only the running call's digits change, and they are last in the pool:
// the ones after this digit move to give it its new length.
void Machine::set_digit(int digit, const Text& value) {
  uint8_t& length = frames_[depth_].digit_lengths[static_cast<size_t>(digit)];
  const uint16_t at = digit_at(digit);
  const uint16_t end = digits_end();
  // The room is the pool less every digit up to the end, not counting this one's old bytes, which
  // are about to be replaced.
  const int room = kDigitPool - (end - length);
  const int n = std::min<int>(value.length, room);
  const auto pool = digit_pool_.begin();
  // The ranges may overlap, so a move down copies forwards and a move up backwards. With %1 "AB"
  // and %2 "CDE" at 0, setting %1 to "WXYZ" first moves "CDE" from 2 to 4 and then writes bytes 0
  // to 3.
  if (n < length)
    std::copy(pool + at + length, pool + end, pool + at + n);
  else if (n > length)
    std::copy_backward(pool + at + length, pool + end, pool + end + (n - length));
  std::copy_n(value.bytes.begin(), n, pool + at);
  // Set last, since the moves above need the old length.
  length = static_cast<uint8_t>(n);
}

uint16_t Machine::digit_at(int digit) const {
  const Frame& f = frames_[depth_];
  uint16_t at = f.digits_at;
  for (int i = 0; i < digit; ++i)
    at = static_cast<uint16_t>(at + f.digit_lengths[static_cast<size_t>(i)]);
  return at;
}

uint16_t Machine::digits_end() const {
  // One past the last digit, so the sum takes in all ten lengths.
  return digit_at(kDigitVariables);
}

uint16_t Machine::body_length() const {
  return store_.slot(frames_[depth_].slot).length;
}

uint8_t Machine::body_byte(uint32_t at) const {
  uint8_t c = 0;
  store_.read_body(frames_[depth_].slot, at, {&c, 1});
  return c;
}

bool Machine::read_byte(uint8_t& byte) {
  Frame& f = frame();
  const uint16_t length = body_length();
  if (f.at >= length) return false;
  // Refills when the slot changes or the position leaves the window. In a body of 100 bytes,
  // reading byte 0 fetches 0 to 31 and reading byte 32 fetches 32 to 63. A window_slot_ of -1
  // forces a refill.
  if (window_slot_ != f.slot || f.at < window_start_ || f.at >= window_start_ + window_size_) {
    window_slot_ = f.slot;
    window_start_ = f.at;
    window_size_ = static_cast<uint16_t>(std::min<uint32_t>(window_.size(), length - f.at));
    store_.read_body(f.slot, f.at, {window_.data(), window_size_});
  }
  byte = window_[f.at - window_start_];
  ++f.at;
  return true;
}

bool Machine::read_word(uint16_t& word) {
  if (body_length() - frame().at < 2) {
    // A single byte left over is skipped, so the next read finds the body ended as well.
    frame().at = body_length();
    return false;
  }
  uint8_t low = 0, high = 0;
  // The results can be ignored because two bytes are known to be left. The low byte comes first:
  // 0x0D, 0x00 gives 0x000D.
  read_byte(low);
  read_byte(high);
  word = static_cast<uint16_t>(low | high << 8);
  return true;
}

}  // namespace machine
