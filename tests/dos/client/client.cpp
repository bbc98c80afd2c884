// RAWCALL.EXE: raw far calls of the loaded resident, for its tests. Finds
// the resident by the scan a client makes, then makes the calls that the
// command line names and prints what they answer.
//   RAWCALL CALL N WORD...      one call of service N; prints "ax=A dx=D"
//   RAWCALL FILE NAME           a file written, read back and closed
//   RAWCALL TWO NAME NAME       two files read a byte of each in turn
//   RAWCALL BAD                 calls whose pointers leave the segment
//   RAWCALL READS NAME STEP...  NAME opened, then one line a step: a number
//                               reads that many bytes; B, S, C and H a read
//                               whose destination, its segment, its count
//                               word or its block is bad; O the same read
//                               by another client; M a read after the
//                               resident's mark in the PSP has changed; V
//                               a read of 4 bytes onto the block's last 2
//                               and past it, which overlaps the later part
//                               of its source when the block's buffer holds
//                               4 bytes read ahead; Z a seek to the start
//   RAWCALL SET SLOT KEY HEX    description "SLOT<n>" and body, entered and left
//   RAWCALL ENTER SLOT HEX      enters, sets the body and ends without leaving
//   RAWCALL RUN SLOT            runs the slot's macro
//   RAWCALL NAME TEXT           records the macro file's name
//   RAWCALL TEXT STATUS         the error text of a status
//   RAWCALL TIMER               takes the timer interrupt and stays resident,
//                               as a program loaded after the resident may
//   RAWCALL HOOK N              takes interrupt N (hex) with a hook that
//                               passes every call on, and stays resident
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "halyard/dos/keyboard.h"
#include "host/dos/dos.h"
#include "host/dos/runtime.h"
#include "host/dos/stack_args.h"
#include "host/text.h"
#include "protocol/layout.h"
#include "protocol/services.h"

extern "C" HALYARD_STACK_ARGS uint32_t raw_call(uint32_t offset, uint32_t segment, uint32_t service,
                                                const uint16_t* words, uint32_t count);
extern "C" void rawcall_timer();
extern "C" void rawcall_chain();
extern "C" uint32_t rawcall_earlier;
extern char __bss_end[];

namespace {

struct Entry {
  uint16_t offset;
  uint16_t segment;
};

Entry entry;

// Room past the handle block for READS V, which reads onto its end.
constexpr uint16_t kPastBlock = 2;
uint8_t block[protocol::kHandleBlockSize + kPastBlock];
uint8_t buffer[600];
uint16_t count_read;
uint16_t key_word;
char name[80];

void print(std::string_view text) {
  (void)host::system_host().console_write(text.data(), text.size());
}

std::optional<Entry> find() {
  for (uint16_t p = dos::code_segment(); p >= 1; --p) {
    uint8_t bytes[protocol::kSignatureBlockSize];
    dos::far_get(dos::FarBlock{p, protocol::kParagraph}, 0, bytes, sizeof bytes);
    if (bytes[0] != protocol::kSignatureHead) continue;
    bool same = true;
    for (int i = 0; i < 7; ++i) same = same && bytes[1 + i] == protocol::kSignatureTail[i];
    if (!same) continue;
    return Entry{static_cast<uint16_t>(bytes[8] | bytes[9] << 8),
                 static_cast<uint16_t>(bytes[10] | bytes[11] << 8)};
  }
  return std::nullopt;
}

template <size_t N>
uint16_t call(uint16_t service, const uint16_t (&words)[N]) {
  return static_cast<uint16_t>(raw_call(entry.offset, entry.segment, service, words, N));
}
uint16_t call(uint16_t service) {
  return static_cast<uint16_t>(raw_call(entry.offset, entry.segment, service, nullptr, 0));
}

uint16_t near(const void* p) {
  return dos::offset_of(p);
}

bool number(std::string_view text, int32_t& value) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  return true;
}

size_t hex_bytes(std::string_view text, uint8_t* out, size_t capacity) {
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  size_t n = 0;
  for (size_t i = 0; i + 1 < text.size() && n < capacity; i += 2)
    out[n++] = static_cast<uint8_t>(digit(text[i]) << 4 | digit(text[i + 1]));
  return n;
}

int raw(host::Args args) {
  int32_t service = 0;
  uint16_t words[8] = {};
  size_t count = 0;
  if (args.empty() || !number(args[0], service)) return 2;
  for (size_t i = 1; i < args.size() && count < 8; ++i) {
    int32_t w = 0;
    if (!number(args[i], w)) return 2;
    words[count++] = static_cast<uint16_t>(w);
  }
  const uint32_t answer =
      raw_call(entry.offset, entry.segment, static_cast<uint16_t>(service), words, count);
  host::Text<40> text;
  text << "ax=";
  text.decimal(answer & 0xFFFF) << " dx=";
  text.decimal(answer >> 16) << '\n';
  print(text.view());
  return 0;
}

void show(std::string_view label, uint16_t value) {
  host::Text<40> text;
  text << label << '=';
  text.decimal(value) << '\n';
  print(text.view());
}

uint16_t open_with(uint16_t service, std::string_view file, uint8_t* into = block) {
  size_t n = 0;
  for (char c : file) name[n++] = c;
  const uint16_t words[] = {near(into), near(name), static_cast<uint16_t>(n), 0, 0};
  return call(service, words);
}

uint16_t write_bytes(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) buffer[i] = static_cast<uint8_t>(bytes[i]);
  const uint16_t words[] = {near(block), near(buffer), dos::data_segment(),
                            static_cast<uint16_t>(bytes.size())};
  return call(protocol::kFileWrite, words);
}

uint16_t read_bytes(uint16_t count, const uint8_t* from = block, uint8_t* to = buffer) {
  const uint16_t words[] = {near(from), near(to), dos::data_segment(), count, near(&count_read)};
  return call(protocol::kFileRead, words);
}

uint16_t close_file(const uint8_t* of = block) {
  const uint16_t words[] = {near(of)};
  return call(protocol::kFileClose, words);
}

// Written in pieces (one byte at a time, then the rest), read back one
// byte at a time and in one call, told, sought, cut and closed.
int file(std::string_view path) {
  show("create", open_with(protocol::kFileCreate, path));
  for (char c : std::string_view("hello")) show("write", write_bytes(std::string_view(&c, 1)));
  show("write", write_bytes(" world"));
  show("close", close_file());
  show("again", open_with(protocol::kFileCreateNew, path));
  show("open", open_with(protocol::kFileOpen, path));
  host::Text<40> got;
  for (int i = 0; i < 3; ++i) {
    show("read", read_bytes(1));
    got << static_cast<char>(buffer[0]);
  }
  show("read", read_bytes(100));
  for (uint16_t i = 0; i < count_read; ++i) got << static_cast<char>(buffer[i]);
  print("bytes=[");
  print(got.view());
  print("]\n");
  show("count", count_read);
  uint32_t position = 0;
  const uint16_t tell[] = {near(block), near(&position)};
  show("tell", call(protocol::kFileTell, tell));
  show("position", static_cast<uint16_t>(position));
  const uint16_t seek[] = {near(block), 0, 5, 0};
  show("seek", call(protocol::kFileSeek, seek));
  show("cut", write_bytes(""));
  show("close", close_file());
  show("closed", close_file());
  return 0;
}

// Two files open at once, read a byte of each in turn, then the first
// file's block moved elsewhere, which names no file.
int two(std::string_view first, std::string_view second) {
  static uint8_t other[protocol::kHandleBlockSize];
  show("create", open_with(protocol::kFileCreate, first));
  show("write", write_bytes("abcd"));
  show("close", close_file());
  show("create", open_with(protocol::kFileCreate, second));
  show("write", write_bytes("wxyz"));
  show("close", close_file());
  show("open", open_with(protocol::kFileOpen, first));
  show("open", open_with(protocol::kFileOpen, second, other));
  host::Text<40> got;
  for (int i = 0; i < 3; ++i) {
    show("read", read_bytes(1, block, buffer));
    got << static_cast<char>(count_read == 1 ? buffer[0] : '-');
    show("read", read_bytes(1, other, buffer + 1));
    got << static_cast<char>(count_read == 1 ? buffer[1] : '-');
  }
  print("bytes=[");
  print(got.view());
  print("]\n");
  uint8_t moved[protocol::kHandleBlockSize];
  for (size_t i = 0; i < sizeof moved; ++i) moved[i] = block[i];
  show("moved", read_bytes(1, moved, buffer));
  show("read", read_bytes(1, block, buffer));
  show("last", buffer[0]);
  show("close", close_file());
  show("close", close_file(other));
  return 0;
}

// Every pointer and length is checked against the caller's segment.
int bad() {
  const uint16_t text_past_end[] = {2, 0xFFF0, 127, near(&count_read)};
  show("text", call(protocol::kErrorText, text_past_end));
  const uint16_t read_elsewhere[] = {near(block), near(buffer),
                                     static_cast<uint16_t>(dos::data_segment() + 1), 1,
                                     near(&count_read)};
  show("read", call(protocol::kFileRead, read_elsewhere));
  const uint16_t block_past_end[] = {0xFF00, near(name), 1, 0, 0};
  show("open", call(protocol::kFileOpen, block_past_end));
  const uint16_t key_elsewhere[] = {0, near(buffer), near(&key_word), 0x1234};
  show("describe", call(protocol::kMacroGetDescription, key_elsewhere));
  for (uint8_t& b : block) b = 0;
  const uint16_t unfilled[] = {near(block), near(buffer), dos::data_segment(), 1,
                               near(&count_read)};
  show("unfilled", call(protocol::kFileRead, unfilled));
  const uint16_t key[] = {65};
  show("key", call(protocol::kKeyCodeFor, key));
  return 0;
}

// What a read's count word holds when the read never wrote it.
constexpr uint16_t kUntouched = 12345;
alignas(16) uint8_t other_psp[0x100];

void set_psp(uint16_t psp) {
  dos::Regs r;
  r.ax = 0x5000;
  r.bx = psp;
  (void)dos::call(r);
}

// A read of this program's file as another program would make it: a copy
// of this program's PSP is the current one meanwhile, a PSP the resident
// has not seen.
uint16_t read_as_other_client() {
  const uint16_t own = dos::psp_segment();
  dos::far_get(dos::FarBlock{own, sizeof other_psp}, 0, other_psp, sizeof other_psp);
  set_psp(static_cast<uint16_t>(dos::data_segment() + near(other_psp) / protocol::kParagraph));
  const uint16_t words[] = {near(block), near(buffer), dos::data_segment(), 1, near(&count_read)};
  count_read = kUntouched;
  const uint16_t status = call(protocol::kFileRead, words);
  set_psp(own);
  return status;
}

// The resident's mark in this program's PSP changed, as a new program run
// in the same PSP finds it.
void change_own_mark() {
  const dos::FarBlock psp{dos::psp_segment(), sizeof other_psp};
  uint32_t mark = 0;
  dos::far_get(psp, halyard::dos_resident::kClientMarkAt, &mark, sizeof mark);
  mark = ~mark;
  dos::far_put(psp, halyard::dos_resident::kClientMarkAt, &mark, sizeof mark);
}

// Where READS V reads to: the block's last bytes and the room past it.
constexpr uint16_t kOntoBlockEnd = 2 * kPastBlock;
uint8_t* const onto_block_end = block + protocol::kHandleBlockSize - kPastBlock;

// A read of the step's kind into the buffer (V: onto the block's end); false
// for a step that is none.
bool read_step(std::string_view step, uint16_t& status) {
  const uint16_t ds = dos::data_segment();
  uint16_t words[] = {near(block), near(buffer), ds, 1, near(&count_read)};
  int32_t count = 0;
  if (step == "V") {
    words[1] = near(onto_block_end);
    words[3] = kOntoBlockEnd;
  } else if (step == "B") {
    words[1] = 0xFFFF;
    words[3] = 2;
  } else if (step == "S") {
    words[2] = static_cast<uint16_t>(ds + 1);
  } else if (step == "C") {
    words[4] = 0xFFFF;
  } else if (step == "H") {
    words[0] = 0xFF00;
  } else if (step == "M") {
  } else if (number(step, count) && count >= 0 && static_cast<size_t>(count) <= sizeof buffer) {
    words[3] = static_cast<uint16_t>(count);
  } else {
    return false;
  }
  count_read = kUntouched;
  status = call(protocol::kFileRead, words);
  return true;
}

// Each read prints its status, its count ("-" when unwritten) and, when it
// answered 0, the sum of the bytes it read.
int reads(host::Args args) {
  if (args.empty()) return 2;
  show("open", open_with(protocol::kFileOpen, args[0]));
  for (std::string_view step : args.subspan(1)) {
    host::Text<60> line;
    line << step << '=';
    uint16_t status = 0;
    const bool other = step == "O";
    if (other) status = read_as_other_client();
    if (step == "M") change_own_mark();
    if (step == "Z") {
      const uint16_t seek[] = {near(block), 0, 0, 0};
      line.decimal(call(protocol::kFileSeek, seek));
    } else if (other || read_step(step, status)) {
      line.decimal(status) << ' ';
      if (count_read == kUntouched)
        line << '-';
      else
        line.decimal(count_read);
      if (status == 0) {
        uint16_t sum = 0;
        const uint8_t* got = step == "V" ? onto_block_end : buffer;
        for (uint16_t i = 0; i < count_read && i < sizeof buffer; ++i)
          sum = static_cast<uint16_t>(sum + got[i]);
        line << ' ';
        line.decimal(sum);
      }
    } else {
      return 2;
    }
    line << '\n';
    print(line.view());
  }
  show("close", close_file());
  return 0;
}

int error_text(host::Args args) {
  int32_t status = 0;
  if (args.size() != 1 || !number(args[0], status)) return 2;
  const uint16_t words[] = {static_cast<uint16_t>(status), near(buffer), 127, near(&count_read)};
  show("status", call(protocol::kErrorText, words));
  print("text=[");
  print(std::string_view(reinterpret_cast<const char*>(buffer), count_read));
  print("]\n");
  return 0;
}

int set_body(int32_t slot, std::string_view hex) {
  const size_t n = hex_bytes(hex, buffer, sizeof buffer);
  const uint16_t words[] = {static_cast<uint16_t>(slot), near(buffer), static_cast<uint16_t>(n)};
  return call(protocol::kMacroSetBody, words);
}

int set(host::Args args, bool leave) {
  int32_t slot = 0, key = 0;
  if (args.size() != (leave ? 3u : 2u) || !number(args[0], slot)) return 2;
  if (leave && !number(args[1], key)) return 2;
  show("enter", call(protocol::kClientEnter));
  if (leave) {
    host::Text<protocol::kDescriptionSize> description;
    description << "SLOT";
    description.decimal(static_cast<uint32_t>(slot));
    for (size_t i = 0; i < protocol::kDescriptionSize; ++i)
      name[i] = i < description.size() ? description.view()[i] : ' ';
    const uint16_t words[] = {static_cast<uint16_t>(slot), near(name), static_cast<uint16_t>(key)};
    show("describe", call(protocol::kMacroSetDescription, words));
  }
  show("body", static_cast<uint16_t>(set_body(slot, args[leave ? 2 : 1])));
  if (leave) show("leave", call(protocol::kClientLeave));
  return 0;
}

int run(host::Args args) {
  int32_t slot = 0;
  if (args.size() != 1 || !number(args[0], slot)) return 2;
  const uint16_t words[] = {static_cast<uint16_t>(slot)};
  show("run", call(protocol::kMacroRun, words));
  return 0;
}

int record_name(host::Args args) {
  if (args.size() != 1) return 2;
  size_t n = 0;
  for (const char* p = args[0]; *p != '\0'; ++p) buffer[n++] = static_cast<uint8_t>(*p);
  const uint16_t words[] = {static_cast<uint16_t>(protocol::kFileNameSlot), near(buffer),
                            static_cast<uint16_t>(n)};
  show("name", call(protocol::kMacroSetBody, words));
  return 0;
}

void stay_resident();

int take_timer() {
  dos::Regs r;
  r.ax = 0x251C;
  r.ds = dos::code_segment();
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&rawcall_timer));
  dos::call(r);
  print("timer taken\n");
  stay_resident();
  return 1;
}

int take_vector(host::Args args) {
  if (args.size() != 1) return 2;
  uint8_t number = 0;
  for (const char* p = args[0]; *p != '\0'; ++p)
    number = static_cast<uint8_t>(number << 4 | (*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10));
  dos::Regs r;
  r.ax = static_cast<uint16_t>(0x3500 | number);
  r = dos::call(r);
  const uint32_t earlier = uint32_t{r.es} << 16 | r.bx;
  dos::far_put(dos::FarBlock{dos::code_segment(), 0x10000},
               static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&rawcall_earlier)), &earlier,
               sizeof earlier);
  r = dos::Regs{};
  r.ax = static_cast<uint16_t>(0x2500 | number);
  r.ds = dos::code_segment();
  r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&rawcall_chain));
  dos::call(r);
  print("vector taken\n");
  stay_resident();
  return 1;
}

void stay_resident() {
  dos::Regs r;
  // The code and the data up to the end of the zeroed data stay; the stack
  // above them is not needed once the program has ended.
  const auto data_paragraphs =
      static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__bss_end) + 15) / protocol::kParagraph);
  r = dos::Regs{};
  r.ax = 0x3100;
  r.dx = static_cast<uint16_t>(dos::data_segment() - dos::psp_segment() + data_paragraphs);
  dos::call(r);
}

}  // namespace

int dos_main(host::Args args) {
  const std::optional<Entry> found = find();
  if (!found) {
    print("no resident\n");
    return 1;
  }
  entry = *found;
  if (args.empty()) return 2;
  const std::string_view verb = args[0];
  const host::Args rest = args.subspan(1);
  if (verb == "CALL") return raw(rest);
  if (verb == "FILE" && rest.size() == 1) return file(rest[0]);
  if (verb == "TWO" && rest.size() == 2) return two(rest[0], rest[1]);
  if (verb == "BAD") return bad();
  if (verb == "READS") return reads(rest);
  if (verb == "SET") return set(rest, true);
  if (verb == "ENTER") return set(rest, false);
  if (verb == "RUN") return run(rest);
  if (verb == "TEXT") return error_text(rest);
  if (verb == "NAME") return record_name(rest);
  if (verb == "TIMER") return take_timer();
  if (verb == "HOOK") return take_vector(rest);
  return 2;
}
