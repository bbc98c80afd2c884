// The loop of `halyard shell`: the user's terminal, the command's
// pseudo-terminal, signals, and whatever reads the user's keys on the way.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "halyard/posix/shell/input_reader.h"
#include "halyard/posix/shell/output_watch.h"
#include "halyard/posix/shell/pty.h"

namespace halyard::shell {

// What sits between the user and the command: sees each key the reader
// takes out and the command's output, and may type or draw.
class KeyUser {
 public:
  // True when the key is swallowed; false passes its bytes on.
  virtual bool user_key(uint16_t key) = 0;
  // The command wrote bytes (already fed to the user's terminal unless held).
  virtual void command_output(std::span<const uint8_t> bytes) = 0;
  // Work to do; returns the milliseconds until it wants to run again (-1:
  // not until something happens).
  virtual int64_t work(int64_t now_ms) = 0;
  // The user's window has a new size.
  virtual void resized(int rows, int columns) = 0;
  // What work() typed has gone to the command: time for what may wait.
  virtual void typed_sent() = 0;
  // Descriptors it waits on, and what to do when one is ready.
  virtual int descriptor() const = 0;
  virtual void descriptor_ready(int64_t now_ms) = 0;

 protected:
  ~KeyUser() = default;
};

// Bytes on their way out, written from the front without moving the rest
// each time.
class Outbox {
 public:
  void append(std::string_view bytes) { bytes_.append(bytes); }
  bool empty() const { return head_ == bytes_.size(); }
  size_t size() const { return bytes_.size() - head_; }
  const char* data() const { return bytes_.data() + head_; }
  void consume(size_t count);
  void clear();

 private:
  std::string bytes_;
  size_t head_ = 0;
};

class Session {
 public:
  Session(const KeyTable& table, int64_t hold_ms);
  // Starts argv; the error number, or 0.
  int start(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  // Until the command ends: its wait status turned into an exit status.
  int run(KeyUser* user);

  void set_wanted(std::span<const uint16_t> keys) { reader_.want(keys); }
  void want_all_keys() { reader_.want_all(); }
  // Bytes for the command, after what is queued already.
  void to_command(std::string_view bytes) { to_pty_.append(bytes); }
  // Bytes for the user's terminal; held back while hold_output() is set.
  void to_user(std::string_view bytes) { to_user_.append(bytes); }
  void hold_output(bool hold) { hold_output_ = hold; }
  // Bytes typed to the command that it has not read yet.
  size_t unread_input() const;
  CursorKeys cursor_keys() const { return watch_.cursor_keys(); }
  int master() const { return child_.master; }
  // The local modes of the command's terminal (ICANON, ECHO, ...); false
  // when they cannot be read.
  bool command_modes(tcflag_t& modes) const;
  // True while the command itself, not a job it started, has the terminal.
  bool command_in_front() const;
  static int64_t now_ms();
  // The user's window, rows and columns; false when it has none.
  static bool window_size(int& rows, int& columns);

 private:
  bool read_user(KeyUser* user);
  bool read_command(KeyUser* user);
  void handle_signals(KeyUser* user);
  void drain_command();
  void flush_user();
  void flush_command();
  // Output for the user's terminal: written at once when nothing waits
  // before it, the rest queued.
  void pass_to_user(const char* bytes, size_t count);
  void pass_events(std::vector<InputEvent>& events, KeyUser* user);

  InputReader reader_;
  OutputWatch watch_;
  RawTerminal raw_;
  Child child_;
  int signal_pipe_[2] = {-1, -1};
  Outbox to_pty_;
  Outbox to_user_;
  bool hold_output_ = false;
  bool user_open_ = true;
  bool command_open_ = true;
  bool child_done_ = false;
  int wait_status_ = 0;
};

}  // namespace halyard::shell
