// KEYLOG.EXE: a DOS program that reads the keyboard through int 16h, as
// any program does, for the tests of the macro machine. It follows a
// script, one step a line, and writes what it sees to standard output:
//   K N       reads N keys, each "k XXXX" (the word int 16h gave), or
//             "k none" when none comes within 5 seconds
//   Q N       peeks for N ticks; a key that comes is read and logged
//   U X...    puts user keys (BIOS words in hex) into the BIOS buffer
//   B         Ctrl-Break as the keyboard gives it: int 1Bh, then 0000h
//   D N       takes N keys from the BIOS buffer itself, as a program that
//             bypasses int 16h does, each "d XXXX" ("d none" when empty)
//   W N       reads and logs keys until none has come for N ticks
//   E         echoes each character read from here on at a cursor from
//             the screen's corner (Enter starts the next row)
//   S A B     "s R |text|" for rows A to B of the screen, whole
//   M N       sets video mode N (hex) through int 10h
//   F         fills the screen with a pattern of letters
//   X         the extended functions (10h, 11h) from here on
// and, for the benchmarks:
//   Z         starts a clock of timer ticks; T prints "t N", N ticks since
//   N C       reads C keys without logging them ("k none" if one fails)
//   V C X     C times: puts user key X into the BIOS buffer, reads a key
// A read is a peek until a key is there, then a read, so that a step
// that waits for nothing can still give up.
#include <cstdint>
#include <string_view>

#include "host/dos/dos.h"
#include "host/dos/runtime.h"
#include "host/host.h"
#include "host/text.h"

namespace {

constexpr uint16_t kBiosData = 0x40;
constexpr uint32_t kGiveUpTicks = 91;
constexpr uint16_t kBreakWord = 0x0000;

uint8_t read_function = 0x00;
bool echo = false;
int cursor_column = 0, cursor_row = 0;

void say(std::string_view text) {
  host::write_text(host::system_host(), text);
}

uint16_t bios_word(uint16_t at) {
  uint16_t value = 0;
  dos::far_get(dos::FarBlock{kBiosData, 0x100}, at, &value, sizeof value);
  return value;
}

void set_bios_word(uint16_t at, uint16_t value) {
  dos::far_put(dos::FarBlock{kBiosData, 0x100}, at, &value, sizeof value);
}

uint32_t ticks() {
  uint32_t value = 0;
  dos::far_get(dos::FarBlock{kBiosData, 0x100}, 0x6C, &value, sizeof value);
  return value;
}

// As the keyboard interrupt stores a key: at the tail, unless full.
bool stuff(uint16_t word) {
  asm volatile("cli");
  const uint16_t tail = bios_word(0x1C);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= bios_word(0x82)) next = bios_word(0x80);
  const bool room = next != bios_word(0x1A);
  if (room) {
    dos::far_put(dos::FarBlock{kBiosData, 0x100}, tail, &word, sizeof word);
    set_bios_word(0x1C, next);
  }
  asm volatile("sti");
  return room;
}

bool peek(uint16_t& word) {
  uint16_t ax = static_cast<uint16_t>((read_function | 1) << 8);
  bool none;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "memory");
  word = ax;
  return !none;
}

uint16_t read() {
  uint16_t ax = static_cast<uint16_t>(read_function << 8);
  asm volatile("int $0x16" : "+a"(ax) : : "memory");
  return ax;
}

void echo_key(uint16_t word);

void log_key(uint16_t word) {
  if (echo) echo_key(word);
  constexpr char kDigits[] = "0123456789ABCDEF";
  char line[] = "k 0000\n";
  for (int i = 0; i < 4; ++i) line[2 + i] = kDigits[(word >> (12 - 4 * i)) & 15];
  say(std::string_view(line, sizeof line - 1));
}

// One key within the time, read and logged.
bool read_one(uint32_t within) {
  const uint32_t start = ticks();
  uint16_t word;
  while (!peek(word))
    if (ticks() - start > within) return false;
  log_key(read());
  return true;
}

uint32_t clock_start = 0;

void read_quietly(int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t start = ticks();
    uint16_t word;
    while (!peek(word))
      if (ticks() - start > kGiveUpTicks) return say("k none\n");
    (void)read();
  }
}

void press_and_read(int count, uint16_t key) {
  for (int i = 0; i < count; ++i) {
    stuff(key);
    read_quietly(1);
  }
}

void show_clock() {
  host::Text<24> t;
  t << "t ";
  t.decimal(ticks() - clock_start) << '\n';
  say(t.view());
}

void read_keys(int count) {
  for (int i = 0; i < count; ++i)
    if (!read_one(kGiveUpTicks)) say("k none\n");
}

void take_directly(int count) {
  for (int i = 0; i < count; ++i) {
    asm volatile("cli");
    const uint16_t head = bios_word(0x1A);
    const bool empty = head == bios_word(0x1C);
    uint16_t word = 0;
    if (!empty) {
      word = bios_word(head);
      const auto next = static_cast<uint16_t>(head + 2);
      set_bios_word(0x1A, next >= bios_word(0x82) ? bios_word(0x80) : next);
    }
    asm volatile("sti");
    if (empty) {
      say("d none\n");
      continue;
    }
    char line[] = "d 0000\n";
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int d = 0; d < 4; ++d) line[2 + d] = kDigits[(word >> (12 - 4 * d)) & 15];
    say(std::string_view(line, sizeof line - 1));
  }
}

void quiet(int count) {
  const uint32_t start = ticks();
  uint16_t word;
  while (ticks() - start < static_cast<uint32_t>(count))
    if (peek(word)) log_key(read());
}

void ctrl_break() {
  asm volatile("int $0x1B" : : : "memory");
  stuff(kBreakWord);
}

struct Screen {
  uint16_t segment, offset, columns, rows;
};

Screen screen() {
  uint8_t mode = 0, last = 0;
  dos::far_get(dos::FarBlock{kBiosData, 0x100}, 0x49, &mode, 1);
  dos::far_get(dos::FarBlock{kBiosData, 0x100}, 0x84, &last, 1);
  return Screen{static_cast<uint16_t>(mode == 7 ? 0xB000 : 0xB800), bios_word(0x4E),
                bios_word(0x4A), static_cast<uint16_t>(last == 0 ? 25 : last + 1)};
}

// As the machine's tests' program echoes: characters at the cursor,
// wrapping to the row's start; Enter moves to the next row.
void echo_key(uint16_t word) {
  const auto c = static_cast<uint8_t>(word);
  const bool extended = c == 0 || (c == 0xE0 && (word >> 8) != 0);
  if (extended) return;
  const Screen s = screen();
  if (c == '\r') {
    cursor_column = 0;
    cursor_row = (cursor_row + 1) % s.rows;
    return;
  }
  if (c < ' ') return;
  const auto cell = static_cast<uint16_t>(0x0700 | c);
  dos::far_put(dos::FarBlock{s.segment, 0x8000},
               s.offset + (static_cast<uint32_t>(cursor_row) * s.columns + cursor_column) * 2,
               &cell, 2);
  if (++cursor_column == s.columns) cursor_column = 0;
}

void settle(int quiet_ticks) {
  uint32_t last = ticks();
  uint16_t word;
  while (ticks() - last < static_cast<uint32_t>(quiet_ticks)) {
    if (!peek(word)) continue;
    log_key(read());
    last = ticks();
  }
}

void show_rows(int first, int last) {
  const Screen s = screen();
  for (int row = first; row <= last && row < s.rows; ++row) {
    char text[132];
    int length = 0;
    for (int column = 0; column < s.columns && column < 132; ++column) {
      uint8_t c = 0;
      dos::far_get(dos::FarBlock{s.segment, 0x8000},
                   s.offset + (static_cast<uint32_t>(row) * s.columns + column) * 2, &c, 1);
      text[column] = static_cast<char>(c);
      length = column + 1;
    }
    host::Text<160> t;
    t << "s ";
    t.decimal(static_cast<uint32_t>(row)) << " |" << std::string_view(text, length) << "|\n";
    say(t.view());
  }
}

void set_mode(uint16_t mode) {
  uint16_t ax = mode & 0xFF;
  asm volatile("int $0x10" : "+a"(ax) : : "bx", "cx", "dx", "si", "di", "memory");
}

void fill_screen() {
  const Screen s = screen();
  for (uint32_t cell = 0; cell < uint32_t{s.columns} * s.rows; ++cell) {
    const auto word = static_cast<uint16_t>(0x0700 | ('a' + cell % 26));
    dos::far_put(dos::FarBlock{s.segment, 0x8000}, s.offset + cell * 2, &word, 2);
  }
}

uint32_t hex(std::string_view word) {
  uint32_t value = 0;
  for (char c : word) {
    value <<= 4;
    if (c >= '0' && c <= '9') value |= static_cast<uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') value |= static_cast<uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') value |= static_cast<uint32_t>(c - 'a' + 10);
  }
  return value;
}

int decimal(std::string_view word) {
  int value = 0;
  for (char c : word)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  return value;
}

// The words of a line, blank-separated.
struct Words {
  std::string_view word[20];
  int count = 0;
};

Words split(std::string_view line) {
  Words w;
  size_t at = 0;
  while (at < line.size() && w.count < 20) {
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    if (at > start) w.word[w.count++] = std::string_view(line.data() + start, at - start);
  }
  return w;
}

void step(const Words& w) {
  if (w.count == 0) return;
  const char verb = w.word[0][0];
  const auto arg = [&](int i) { return i < w.count ? w.word[i] : std::string_view(); };
  switch (verb) {
    case 'K':
      read_keys(decimal(arg(1)));
      break;
    case 'Q':
      quiet(decimal(arg(1)));
      break;
    case 'U':
      for (int i = 1; i < w.count; ++i)
        if (!stuff(static_cast<uint16_t>(hex(w.word[i])))) say("u full\n");
      break;
    case 'B':
      ctrl_break();
      break;
    case 'D':
      take_directly(decimal(arg(1)));
      break;
    case 'W':
      settle(decimal(arg(1)));
      break;
    case 'E':
      echo = true;
      break;
    case 'S':
      show_rows(decimal(arg(1)), decimal(arg(2)));
      break;
    case 'M':
      set_mode(static_cast<uint16_t>(hex(arg(1))));
      break;
    case 'F':
      fill_screen();
      break;
    case 'X':
      read_function = 0x10;
      break;
    case 'Z':
      clock_start = ticks();
      break;
    case 'T':
      show_clock();
      break;
    case 'N':
      read_quietly(decimal(arg(1)));
      break;
    case 'V':
      press_and_read(decimal(arg(1)), static_cast<uint16_t>(hex(arg(2))));
      break;
    default:
      say("? step\n");
  }
}

char script[4096];

}  // namespace

int dos_main(host::Args args) {
  host::Host& h = host::system_host();
  if (args.size() != 1) return 2;
  host::Result<host::File> f = h.open(args[0], host::Open::kRead);
  if (!f.ok()) return 2;
  host::Result<size_t> r = h.read(f.value, script, sizeof script);
  (void)h.close(f.value);
  if (!r.ok()) return 2;
  const std::string_view text(script, r.value);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    step(split(line));
    at = end + 1;
  }
  say("end\n");
  return 0;
}
