// What the command's output has put on the screen, kept by a terminal
// emulator library: read by the macro machine (IF) and painted back onto
// the user's terminal when a box goes. The library takes the output in a
// thread of its own, so that a flood of it reaches the user's terminal at
// the pace of the terminals rather than of the emulator; every reading
// waits until it has taken all of it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

struct VTerm;
struct VTermScreen;

namespace halyard::shell {

class ScreenModel {
 public:
  ScreenModel(int rows, int columns, bool utf8);
  ~ScreenModel();
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;

  // Waits only while the emulator is far behind.
  void feed(std::span<const uint8_t> bytes);
  void resize(int rows, int columns);
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // The code page 437 byte that shows the cell's character; 0, which no
  // text holds, for a cell that none shows (wide, combining, no glyph).
  uint8_t cp437_at(int column, int row) const;
  // Bytes that paint the whole screen as the model holds it on a terminal
  // of the same size: cells with their attributes, the cursor and its
  // visibility.
  std::string repaint() const;

  bool cursor_visible = true;

 private:
  // Locked, once the emulator has taken all the output fed so far.
  std::unique_lock<std::mutex> caught_up() const;
  void take_output();

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::string pending_;  // fed, not yet taken
  bool taking_ = false;  // the emulator is at work on what it took
  bool ending_ = false;
  std::thread taker_;  // started with the first output
  VTerm* vt_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  bool utf8_;
};

}  // namespace halyard::shell
