/*
 * Keeps a libvterm picture of the command's screen. feed queues output in pending_; a thread
 * started by the first feed swaps it out and runs the emulator without holding the lock. Readers
 * and resize go through caught_up, which waits until nothing is queued or being processed and
 * returns the lock, so they and the thread never use the emulator at the same time. One condition
 * variable serves all these waits.
 */
#include "halyard/posix/shell/screen_model.h"

#include <signal.h>
#include <vterm.h>

#include "halyard/posix/shell/cp437.h"

namespace halyard::shell {
namespace {

// Runs inside vterm_input_write on the emulator's thread; repaint reads the flag only after that
// thread has caught up.
int set_term_prop(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE)
    static_cast<ScreenModel*>(user)->cursor_visible = value->boolean != 0;
  return 1;
}

const VTermScreenCallbacks kCallbacks = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = set_term_prop,
    .bell = nullptr,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example, U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_color(std::string& out, const VTermColor& c, bool foreground) {
  // Default colours need no code, because the leading 0 of the sequence has already reset them.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return;
  out += foreground ? ";38" : ";48";
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    out += ";5;" + std::to_string(c.indexed.idx);
  } else {
    out += ";2;" + std::to_string(c.rgb.red) + ";" + std::to_string(c.rgb.green) + ";" +
           std::to_string(c.rgb.blue);
  }
}

// The SGR sequence that sets a cell's attributes from nothing.
std::string sgr_of(const VTermScreenCell& cell) {
  // Starting from a reset makes each sequence complete whatever came before. Bold in palette
  // colour 2 gives ESC [0;1;38;5;2m.
  std::string out = "\x1b[0";
  if (cell.attrs.bold) out += ";1";
  if (cell.attrs.italic) out += ";3";
  if (cell.attrs.underline) out += ";4";
  if (cell.attrs.blink) out += ";5";
  if (cell.attrs.reverse) out += ";7";
  if (cell.attrs.strike) out += ";9";
  append_color(out, cell.fg, true);
  append_color(out, cell.bg, false);
  return out + "m";
}

std::string move_to(int row, int column) {
  // Terminal positions count from 1, so row 0, column 0 becomes 1;1.
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// Output fed ahead of the emulator at most.
constexpr size_t kPendingCap = 1 << 20;

}  // namespace

ScreenModel::ScreenModel(int rows, int columns, bool utf8)
    : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns), utf8_(utf8) {
  vterm_set_utf8(vt_, utf8 ? 1 : 0);
  screen_ = vterm_obtain_screen(vt_);
  // The emulator keeps this pointer for its callbacks, so the object must stay at its address.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
}

ScreenModel::~ScreenModel() {
  {
    // Set under the lock, so the thread cannot miss it between testing its condition and falling
    // asleep. The emulator is freed only after the join.
    const std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  if (taker_.joinable()) taker_.join();
  vterm_free(vt_);
}

void ScreenModel::take_output() {
  std::string taken;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return ending_ || !pending_.empty(); });
    // Ending comes first: output still queued is dropped.
    if (ending_) return;
    taken.swap(pending_);
    // Set in the same locked section as the swap. Otherwise a reader could find pending_ empty and
    // use the emulator while it is still working.
    taking_ = true;
    hold.unlock();
    // The queue is empty now, so a feed waiting for room can go on.
    changed_.notify_all();
    (void)vterm_input_write(vt_, taken.data(), taken.size());
    // The next swap hands this string back as pending_, so it must be empty or old output would be
    // processed twice.
    taken.clear();
    hold.lock();
    taking_ = false;
    changed_.notify_all();
  }
}

void ScreenModel::feed(std::span<const uint8_t> bytes) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!taker_.joinable()) {
    // The thread leaves every signal to the main one.
    sigset_t all, before;
    // A new thread inherits the creator's signal mask, so everything is blocked around its
    // creation and the old mask put back afterwards.
    sigfillset(&all);
    (void)pthread_sigmask(SIG_SETMASK, &all, &before);
    taker_ = std::thread([this] { take_output(); });
    (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  // The size is tested before appending, so one large feed may take the queue past the cap.
  changed_.wait(hold, [&] { return pending_.size() < kPendingCap; });
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  hold.unlock();
  changed_.notify_all();
}

// While the caller keeps the returned lock, the thread cannot take new output. The mutex is not
// recursive, so the holder must not call another method that locks it.
std::unique_lock<std::mutex> ScreenModel::caught_up() const {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return pending_.empty() && !taking_; });
  return hold;
}

void ScreenModel::resize(int rows, int columns) {
  const auto hold = caught_up();
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

uint8_t ScreenModel::cp437_at(int column, int row) const {
  const auto hold = caught_up();
  VTermScreenCell cell{};
  if (vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell) == 0) return 0;
  if (cell.width != 1 || cell.chars[1] != 0) return 0;
  if (cell.chars[0] == 0) return ' ';
  uint8_t byte = 0;
  // Without UTF-8 only ASCII cells are looked up by their own value; the rest become U+FFFF, which
  // is not a character.
  const char32_t c = utf8_ ? cell.chars[0] : cell.chars[0] < 0x80 ? cell.chars[0] : 0xFFFF;
  return cp437_byte_for(c, byte) && byte >= ' ' ? byte : 0;
}

std::string ScreenModel::repaint() const {
  const auto hold = caught_up();
  std::string out = "\x1b[?25l";
  for (int row = 0; row < rows_; ++row) {
    out += move_to(row, 0);
    // Empty at each row, so the first cell always writes its attributes; after that only changes
    // are written.
    std::string last_sgr;
    for (int column = 0; column < columns_;) {
      VTermScreenCell cell{};
      (void)vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
      const std::string sgr = sgr_of(cell);
      if (sgr != last_sgr) out += last_sgr = sgr;
      // Empty cells are painted as spaces, to cover whatever the terminal shows there.
      if (cell.chars[0] == 0) out += ' ';
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        if (utf8_)
          append_utf8(out, cell.chars[i]);
        else
          out += static_cast<char>(cell.chars[i] < 0x100 ? cell.chars[i] : '?');
      }
      // A wide character fills two columns, so its second cell is skipped.
      column += cell.width > 1 ? cell.width : 1;
    }
  }
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
  // Attributes are reset and the cursor put back before it is shown again, if the command had it
  // visible.
  out += "\x1b[0m" + move_to(cursor.row, cursor.col);
  if (cursor_visible) out += "\x1b[?25h";
  return out;
}

}  // namespace halyard::shell
