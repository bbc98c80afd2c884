// The macro machine: runs a slot's compiled body item by item against a
// terminal, and starts runs from hot keys and from MacroRun.
//
// How a terminal drives it: hand every key the user presses to user_key()
// and drop the ones it swallows (never the machine's own typed keys); call
// step() when the program reads or peeks at the keyboard, once or a few
// times (kMore means more work is ready, not that it must be done now, so
// a loop that types nothing still lets the program run), and on a tick
// after kTicks. While box_open(), the user's keys belong to the box. Tell
// it of MacroRun (request_run), of a client that has ended
// (client_ended) and of a store about to change (store_changing): CoreLink
// does that for the resident core. stop() is the stop key when it does not
// come through user_key().
#pragma once

#include <array>
#include <cstdint>

#include "halyard/core/macro_store.h"
#include "halyard/machine/terminal.h"
#include "protocol/layout.h"

namespace machine {

inline constexpr int kTextCap = 76;       // of a variable, the paste text, an input line
inline constexpr int kCallDepth = 8;      // calls nested on the run's own macro
inline constexpr int kQueueCap = 8;       // runs waiting
inline constexpr int kStepItems = 64;     // items one step runs at most
inline constexpr int kMenuRows = 23;      // a menu's rows on a 25-row screen
inline constexpr int kBoxWidthCap = 132;  // columns a box takes at most
inline constexpr int kLetterVariables = 26;
inline constexpr int kDigitVariables = 10;
// Bytes of %0 to %9 of every call at once: the calls share one pool. A
// write or a parameter that finds it full keeps only the room left.
inline constexpr int kDigitPool = 1024;
inline constexpr uint16_t kVariableFirstDigit = '0';

enum class KeyUse : uint8_t { kPass, kSwallow };

// What a step stopped for.
enum class Wait : uint8_t {
  kIdle,       // no run, none waiting
  kMore,       // its share of work is done: step again
  kTypedRead,  // for the program to read what was typed
  kTicks,      // a pause: step again on a later tick
  kUserKey,    // a key from the user (a box is up, or CharIn, LineIn)
  kClient,     // a waiting run's client has not ended yet
};

struct Text {
  uint8_t length = 0;
  std::array<uint8_t, kTextCap> bytes{};
};

struct Options {
  uint16_t stop_key = protocol::kNoKey;  // through user_key(); kNoKey: none
};

class Row;  // of a box

class Machine {
 public:
  Machine(const halyard::MacroStore& store, Terminal& terminal, RunLog& log, Options options = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // A key the user pressed: a hot key, the stop key, a key for a box.
  KeyUse user_key(uint16_t key);
  Wait step();

  // MacroRun of a client: starts, in order, once that client has ended
  // (client 0: at once). A ninth waiting run is dropped.
  void request_run(int slot, uint32_t client);
  void client_ended(uint32_t client);
  // Ends the run and empties %a to %z.
  void store_changing();
  // The stop key: ends the run at once.
  void stop();

  bool running() const { return phase_ != Phase::kIdle; }
  bool box_open() const { return box_open_; }
  uint32_t dropped_runs() const { return dropped_; }
  // A variable by its number; empty for numbers that name none.
  const Text& variable(uint16_t number) const;
  const Text& paste_text() const { return paste_; }

 private:
  enum class Phase : uint8_t {
    kIdle,
    kItems,     // reading the next item
    kPause,     // until pause_end_
    kCharIn,    // one key from the user
    kLineIn,    // keys until Enter
    kMenu,      // a menu box
    kMessage,   // a message box: any key
    kInput,     // a prompt box
    kLastWord,  // a message box, then the run ends
  };

  struct Frame {
    int16_t slot = 0;
    uint16_t at = 0;         // of the next item in the body
    uint16_t digits_at = 0;  // its %0 to %9, one after the other in the pool
    std::array<uint8_t, kDigitVariables> digit_lengths{};
  };

  struct Request {
    int16_t slot = 0;
    uint32_t client = 0;  // 0 once it may start
  };

  struct Menu {
    std::array<uint16_t, kMenuRows> items{};
    uint8_t count = 0;
    uint8_t selected = 0;
  };

  struct Parameters {
    std::array<uint16_t, 9> numbers{};
    int count = 0;
  };

  // A NUL-terminated text of the current body, without its NUL.
  struct StringAt {
    uint16_t at = 0;
    uint16_t size = 0;
  };

  // A message box's text: bytes of a body, or of the program.
  struct MessageText {
    int16_t slot = 0;
    uint16_t at = 0;
    uint16_t size = 0;
    const char* rom = nullptr;
    uint8_t byte(const halyard::MacroStore& store, uint16_t i) const;
  };

  Frame& frame() { return frames_[depth_]; }

  // Keys from the user.
  void line_key(uint16_t key);
  void box_key(uint16_t key);
  void menu_key(uint16_t key);
  void input_key(uint16_t key);

  // Runs.
  bool start_waiting();
  void start(int slot);
  void end_run();
  bool end_macro();
  void call(int slot, const Parameters& params);
  void fail(const char* message);
  static uint16_t text_length(const char* text);

  // Items.
  bool advance(Wait& wait);
  bool drain_typing(Wait& wait);
  bool typed_wait(Wait& wait);
  bool run_item(Wait& wait);
  bool run_goto();
  void go_to(uint16_t target);
  void queue_text(const Text& text);
  bool quiet_end();
  bool read_string(StringAt& s);
  bool same_text(const Text& v, const StringAt& s) const;
  bool screen_shows(int column, int row, const StringAt& s) const;
  void copy_text(const StringAt& s, Text& into) const;
  bool statement_menu(Wait& wait);
  bool statement_text(Wait& wait);
  bool statement_if(Wait& wait);
  bool statement_let();
  bool statement_input(Wait& wait);
  bool statement_gosub();
  bool statement_type();
  void menu_pick(uint16_t item);

  // Boxes.
  template <class F>
  void for_each_line(const MessageText& text, F line) const;
  bool place_box(BoxArea& area, int inner_width, int inner_height);
  void draw_frame() const;
  void put_inner(int line, const Row& inner, Shade shade) const;
  bool open_message(const MessageText& text, int column, int row, bool centred);
  bool open_menu();
  void write_menu_row(int index, Row& row) const;
  void draw_menu() const;
  bool open_input(const StringAt& prompt);
  void draw_input_field() const;
  void close_box();

  // The store and the variables.
  int hot_slot(uint16_t key) const;
  int slot_for(uint16_t target) const;
  void set_variable(uint16_t number, const Text& value);
  void set_digit(int digit, const Text& value);
  uint16_t digit_at(int digit) const;
  uint16_t digits_end() const;
  uint16_t body_length() const;
  uint8_t body_byte(uint32_t at) const;
  bool read_byte(uint8_t& byte);
  bool read_word(uint16_t& word);

  const halyard::MacroStore& store_;
  Terminal& terminal_;
  RunLog& log_;
  Options options_;

  Phase phase_ = Phase::kIdle;
  bool box_open_ = false;
  std::array<Frame, kCallDepth + 1> frames_{};
  uint8_t depth_ = 0;
  uint32_t pause_end_ = 0;

  // Keys still to type before the next item: one key, then a text.
  uint16_t pending_key_ = protocol::kNoKey;
  const Text* typing_ = nullptr;
  Text typed_;  // what TYPE types, held while it is typed
  uint8_t typing_at_ = 0;

  std::array<Text, kLetterVariables> letters_{};
  std::array<uint8_t, kDigitPool> digit_pool_{};
  mutable Text digit_view_;  // what variable() gives for a digit
  Text paste_;
  Text input_;
  uint16_t input_variable_ = 0;
  Menu menu_;
  BoxArea box_;
  uint16_t item_at_ = 0;

  std::array<Request, kQueueCap> queue_{};
  uint8_t queued_ = 0;
  uint32_t dropped_ = 0;

  std::array<uint8_t, 32> window_{};
  int16_t window_slot_ = -1;
  uint16_t window_start_ = 0;
  uint16_t window_size_ = 0;
};

}  // namespace machine
