// PROBE.EXE: exercises the DOS runtime and host layer for the DOSBox
// tests. The first word names what to do; what it finds goes to standard
// output, one fact a line.
#include <array>
#include <cstdint>
#include <string_view>

#include "host/dos/runtime.h"
#include "host/host.h"
#include "host/text.h"

namespace {

using host::Host;

// dos_main picks one function by the first word; that function drives the host layer, prints its
// findings through the say helpers and returns the program's exit status. Failures are mostly
// printed as an error and a code, so a test can compare the whole output as text. The block
// functions share this size, the piece size and pattern(): one fills a block, the other recomputes
// the same bytes to check it.
constexpr uint32_t kBlockSize = 200000;  // more than three 64 KiB segments
// Must divide the block size, because the loops below move whole pieces: 200000 / 1000 gives 200
// steps that end exactly at the end. With a remainder, the last step would reach past the block.
constexpr uint32_t kPiece = 1000;

void say(Host& h, std::string_view text) {
  host::write_text(h, text);
}

// The error is printed as one character counted up from '0', so only values 0 to 9 come out as
// digits.
void say_status(Host& h, std::string_view what, host::Status s) {
  host::Text<80> t;
  t << what << " error=" << static_cast<char>('0' + static_cast<int>(s.error)) << " code=";
  t.signed_decimal(s.code) << '\n';
  say(h, t.view());
}

// The value is cut to 32 bits before printing, so it must fit a signed 32-bit number; the largest
// size used here is 200000.
void say_number(Host& h, std::string_view what, int64_t value) {
  host::Text<80> t;
  t << what << '=';
  t.signed_decimal(static_cast<int32_t>(value)) << '\n';
  say(h, t.view());
}

// The i / 251 term keeps the bytes from repeating every 256. With i * 7 alone, offsets 0 and
// 0x10000 would both give 0; here the second gives 261 cut to a byte, which is 5, so an access
// that wraps at 64 KiB shows up.
uint8_t pattern(uint32_t i) {
  return static_cast<uint8_t>(i * 7 + i / 251);
}

int args(Host& h, host::Args a) {
  say_number(h, "count", static_cast<int64_t>(a.size()));
  for (const char* word : a) {
    host::Text<140> t;
    t << '[' << word << "]\n";
    say(h, t.view());
  }
  return 0;
}

int line(Host& h) {
  // Sets the longest line that can be reported: of 26 typed letters only the first 16 come back.
  std::array<char, 16> buffer;
  size_t length = 0;
  if (!host::read_line(h, buffer, length)) {
    say(h, "end\n");
    return 1;
  }
  host::Text<40> t;
  t << "line=[" << std::string_view(buffer.data(), length) << "]\n";
  say(h, t.view());
  return 0;
}

int keys(Host& h) {
  for (;;) {
    // A negative key means the end of input and is the only way out of the loop, so this function
    // returns nothing but 1.
    const int key = h.read_key();
    if (key < 0) {
      say(h, "end\n");
      return 1;
    }
    say_number(h, "key", key);
  }
}

int file(Host& h, const char* name) {
  host::Result<host::File> f = h.open(name, host::Open::kCreate);
  if (!f.ok()) return say_status(h, "create", f.status), 2;
  // Eleven bytes, with "world" starting at offset 6. A size of 11 after the write shows that no
  // carriage return was added, and seeking to -5 from the end must land on 6 again.
  constexpr std::string_view kText = "hello\nworld";
  host::Result<size_t> w = h.write(f.value, kText.data(), kText.size());
  say_number(h, "written", static_cast<int64_t>(w.value));
  say_number(h, "seek", h.seek(f.value, 6, host::Origin::kStart).value);
  say_number(h, "size", h.info(f.value).value.size);
  say_number(h, "end", h.seek(f.value, -5, host::Origin::kEnd).value);
  say_status(h, "close", h.close(f.value));
  // The file still exists here, so creating it as new has to fail.
  say_status(h, "again", h.open(name, host::Open::kCreateNew).status);
  f = h.open(name, host::Open::kRead);
  std::array<char, 32> back{};
  (void)h.seek(f.value, 6, host::Origin::kStart);
  host::Result<size_t> r = h.read(f.value, back.data(), back.size());
  host::Text<48> t;
  t << "read=[" << std::string_view(back.data(), r.value) << "]\n";
  say(h, t.view());
  (void)h.close(f.value);
  say_status(h, "remove", h.remove(name));
  say_status(h, "gone", h.open(name, host::Open::kRead).status);
  return 0;
}

int info(Host& h, const char* name) {
  host::Result<host::FileInfo> i = h.info(name);
  if (!i.ok()) return say_status(h, "info", i.status), 1;
  say_number(h, "directory", i.value.is_directory ? 1 : 0);
  // A directory's size is whatever the file system says.
  if (!i.value.is_directory) say_number(h, "size", i.value.size);
  // Prints only whether there is a stamp, as its value depends on when the file was made.
  say_number(h, "stamped", i.value.mtime != 0 ? 1 : 0);
  return 0;
}

int older(Host& h, const char* first, const char* second) {
  host::Result<host::FileInfo> a = h.info(first);
  host::Result<host::FileInfo> b = h.info(second);
  // A failed lookup prints nothing and gives status 2, which keeps it apart from a real answer of
  // older=0.
  if (!a.ok() || !b.ok()) return 2;
  say_number(h, "older", a.value.mtime < b.value.mtime ? 1 : 0);
  return 0;
}

bool fill_block(Host& h, host::Block block) {
  std::array<uint8_t, kPiece> piece;
  for (uint32_t at = 0; at < block.size; at += kPiece) {
    for (uint32_t i = 0; i < kPiece; ++i) piece[i] = pattern(at + i);
    h.block_put(block, at, piece.data(), kPiece);
  }
  return true;
}

bool block_matches(Host& h, host::Block block) {
  std::array<uint8_t, kPiece> piece;
  for (uint32_t at = 0; at < block.size; at += kPiece) {
    h.block_get(block, at, piece.data(), kPiece);
    for (uint32_t i = 0; i < kPiece; ++i)
      if (piece[i] != pattern(at + i)) return false;
  }
  return true;
}

int block(Host& h, const char* name) {
  host::Result<host::Block> a = h.allocate(kBlockSize);
  if (!a.ok()) return say_status(h, "allocate", a.status), 2;
  // Starts as ones, so a read that stores nothing cannot pass for zeroed memory.
  std::array<uint8_t, 4> zero{1, 1, 1, 1};
  h.block_get(a.value, kBlockSize - 4, zero.data(), zero.size());
  say_number(h, "zeroed", zero == std::array<uint8_t, 4>{} ? 1 : 0);
  fill_block(h, a.value);
  // Straddling the first 64 KiB boundary.
  std::array<uint8_t, 8> edge{};
  // Takes offsets 0xFFFC to 0x10003, four bytes on each side of the boundary.
  h.block_get(a.value, 0x10000 - 4, edge.data(), edge.size());
  bool edge_ok = true;
  for (uint32_t i = 0; i < edge.size(); ++i) edge_ok = edge_ok && edge[i] == pattern(0xFFFC + i);
  say_number(h, "edge", edge_ok ? 1 : 0);
  host::Result<host::File> f = h.open(name, host::Open::kCreate);
  say_number(h, "written", h.write_block(f.value, a.value, 0, kBlockSize).value);
  (void)h.close(f.value);
  // Reads back into a second block, so that a match proves the bytes came through the file and
  // were not just left over in the first.
  host::Result<host::Block> b = h.allocate(kBlockSize);
  if (!b.ok()) return say_status(h, "allocate", b.status), 2;
  f = h.open(name, host::Open::kRead);
  say_number(h, "read", h.read_block(f.value, b.value, 0, kBlockSize).value);
  (void)h.close(f.value);
  say_number(h, "same", block_matches(h, b.value) ? 1 : 0);
  h.release(b.value);
  h.release(a.value);
  return 0;
}

int too_big(Host& h) {
  // More than the 640 KiB of conventional memory DOS has, so this must fail however little is in
  // use.
  host::Result<host::Block> a = h.allocate(900000);
  say_status(h, "allocate", a.status);
  return 0;
}

int out_of_range(Host& h) {
  host::Result<host::Block> a = h.allocate(100);
  std::array<uint8_t, 8> bytes{};
  // Printed before the access to show how far the program got. Bytes 96 to 103 of a 100-byte block
  // are out of range, and the test expects status 255 without the second message.
  say(h, "reading\n");
  h.block_get(a.value, 96, bytes.data(), bytes.size());
  say(h, "read past the end\n");
  return 0;
}

int critical() {
  // What the handler answers DOS: 3 is "fail".
  uint16_t answer = 0x0100;
  // Raises the critical-error interrupt directly instead of provoking a device error. AL goes in
  // as 0 and comes back as the handler's answer, so a 3 can only have been set by the handler.
  asm volatile("int $0x24" : "+a"(answer) : : "memory");
  return answer & 0xFF;
}

int create(Host& h, const char* name) {
  host::Result<host::File> f = h.open(name, host::Open::kCreate);
  if (!f.ok()) return say_status(h, "create", f.status), 1;
  host::Result<size_t> w = h.write(f.value, "x", 1);
  say_status(h, "write", w.status);
  say_status(h, "close", h.close(f.value));
  return w.ok() ? 0 : 1;
}

// Status 1 means the replacement could not be created. A failed commit still returns 0 and shows
// only in the printed line.
int replace(Host& h, const char* name, std::string_view text, bool commit) {
  host::Result<host::File> f = h.create_replacement(name);
  if (!f.ok()) return say_status(h, "replacement", f.status), 1;
  (void)h.write(f.value, text.data(), text.size());
  if (!commit) {
    h.discard_replacement(f.value, name);
    say(h, "discarded\n");
    return 0;
  }
  say_status(h, "commit", h.commit_replacement(f.value, name));
  return 0;
}

// Stops at the first character that is not a digit, so empty text gives 0 and "200" goes through 2
// and 20 to 200.
int number(const char* text) {
  int n = 0;
  for (; *text >= '0' && *text <= '9'; ++text) n = n * 10 + (*text - '0');
  return n;
}

}  // namespace

int dos_main(host::Args a) {
  Host& h = host::system_host();
  const std::string_view what = a.empty() ? "" : a[0];
  // A word left off the command line becomes an empty string, so the functions never index past
  // the arguments.
  const auto arg = [&](size_t i) { return i < a.size() ? a[i] : ""; };
  if (what == "ARGS") return args(h, a.subspan(1));
  if (what == "LINE") return line(h);
  if (what == "KEYS") return keys(h);
  if (what == "EXIT") return number(arg(1));
  if (what == "FILE") return file(h, arg(1));
  if (what == "INFO") return info(h, arg(1));
  if (what == "OLDER") return older(h, arg(1), arg(2));
  if (what == "BLOCK") return block(h, arg(1));
  if (what == "TOOBIG") return too_big(h);
  if (what == "RANGE") return out_of_range(h);
  if (what == "CRITICAL") return critical();
  if (what == "CREATE") return create(h, arg(1));
  if (what == "REPLACE") return replace(h, arg(1), arg(2), true);
  if (what == "DISCARD") return replace(h, arg(1), arg(2), false);
  say(h,
      "PROBE ARGS|LINE|KEYS|EXIT n|FILE f|INFO f|OLDER a b|BLOCK f|TOOBIG|RANGE|CRITICAL|"
      "CREATE f|REPLACE f text|DISCARD f text\n");
  return 2;
}
