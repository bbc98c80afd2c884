// A resident client driven by its arguments, for end-to-end tests of the
// resident over its real transport. Each argument is one step:
//   find                       ResidentFind
//   enter | leave              ClientEnter / ClientLeave
//   open:NAME  create:NAME  createnew:NAME  delete:NAME
//   write:TEXT  read:N  seek:ORIGIN:OFFSET  tell  close
//   forge                      the handle block is overwritten with junk
//   desc:SLOT:KEY:TEXT  body:SLOT:HEX  getdesc:SLOT  run:SLOT
//   raw:SERVICE:W1:W2...       a call with arbitrary argument words; the
//                              service by its number or its name
//   sleep:MS  say:TEXT
//   hold                       waits, the session idle, until standard
//                              input ends
// Every step prints one line: the step, " ax=" and the result, and what it
// read back where it reads.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/macro_services.h"
#include "binding/posix/link/host_link.h"
#include "host/posix/os.h"
#include "protocol/layout.h"
#include "protocol/services.h"

namespace {

using binding::Binding;

// The fields are offsets into the binding's segment, reserved once when the client is built. Steps
// therefore share them: the handle block that an open fills is the one later reads, seeks and
// closes pass on, and data keeps its bytes from one step to the next.
struct Client {
  Binding& b;
  uint16_t hb = b.reserve(protocol::kHandleBlockSize);
  uint16_t name = b.reserve(512);
  uint16_t data = b.reserve(8192);
  uint16_t word = b.reserve(4);

  // Copies the name without a terminating zero; the returned length tells the service where it
  // ends.
  uint16_t put_name(const std::string& text) {
    std::memcpy(b.segment().at(name), text.data(), text.size());
    return static_cast<uint16_t>(text.size());
  }
  std::string bytes(uint16_t at, size_t n) {
    return std::string(reinterpret_cast<char*>(b.segment().at(at)), n);
  }
};

// Empty pieces are kept, so "a::b" gives three parts and an empty text gives one. The result thus
// has at least one part, which step() relies on when it reads p[0].
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) return parts;
    start = colon + 1;
  }
}

// Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal; text that is no number
// gives 0. The result is cut to 16 bits, so -1 becomes 65535.
uint16_t number(const std::string& text) {
  return static_cast<uint16_t>(std::strtol(text.c_str(), nullptr, 0));
}

// A service named as the protocol's list names it, or given by its number.
uint8_t service_number(const std::string& text) {
  // Names are tried first. Other text goes through number() and keeps only its low eight bits, so
  // 0x121 selects service 0x21.
  for (const protocol::ServiceInfo& s : protocol::kNamedServices)
    if (text == s.name) return s.number;
  return static_cast<uint8_t>(number(text));
}

std::string hex(const std::string& bytes) {
  std::string out;
  char buffer[3];
  // Taking each byte as unsigned keeps values above 127 from being sign-extended, which would
  // print more than two digits.
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    out += buffer;
  }
  return out;
}

// An odd last digit is dropped, and a pair that is not hexadecimal becomes zero rather than an
// error.
std::string from_hex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<char>(std::strtol(text.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

// Puts back the colons that split() took out, so "write:a:b" writes "a:b". A start past the last
// part gives an empty string.
std::string rest(const std::vector<std::string>& parts, size_t from) {
  std::string out;
  for (size_t i = from; i < parts.size(); ++i) out += (i > from ? ":" : "") + parts[i];
  return out;
}

// Reads standard input away until it ends: 0 at its end, 1 on an error.
uint16_t hold_until_input_ends() {
  char buffer[256];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0 && errno != EINTR) return 1;
  }
}

// Runs one step; returns its line without the step's own text.
std::string step(Client& c, const std::vector<std::string>& p) {
  Binding& b = c.b;
  const std::string& op = p[0];
  std::string extra;
  uint16_t ax = 0;
  if (op == "find") {
    ax = static_cast<uint16_t>(b.ResidentFind());
  } else if (op == "enter") {
    ax = binding::ClientEnter(b);
  } else if (op == "leave") {
    ax = binding::ClientLeave(b);
  } else if (op == "open" || op == "create" || op == "createnew") {
    uint16_t length = c.put_name(rest(p, 1));
    auto service = op == "open"     ? binding::FileOpen
                   : op == "create" ? binding::FileCreate
                                    : binding::FileCreateNew;
    ax = service(b, c.hb, c.name, length, 1, 0);
  } else if (op == "delete") {
    uint16_t length = c.put_name(rest(p, 1));
    ax = binding::FileDelete(b, c.name, length, 0);
  } else if (op == "write") {
    std::string text = rest(p, 1);
    std::memcpy(b.segment().at(c.data), text.data(), text.size());
    ax = binding::FileWrite(b, c.hb, binding::far(b, c.data), static_cast<uint16_t>(text.size()));
  } else if (op == "read") {
    b.segment().set_word(c.word, 0xEEEE);
    ax = binding::FileRead(b, c.hb, binding::far(b, c.data), number(p[1]), c.word);
    uint16_t n = b.segment().word(c.word);
    extra = " n=" + std::to_string(n) + " data=" + (n <= 8192 ? c.bytes(c.data, n) : "");
  } else if (op == "seek") {
    ax = binding::FileSeek(b, c.hb, number(p[1]),
                           static_cast<uint32_t>(std::strtol(p[2].c_str(), nullptr, 0)));
  } else if (op == "tell") {
    ax = binding::FileTell(b, c.hb, c.word);
    uint32_t position = b.segment().word(c.word) | uint32_t{b.segment().word(c.word + 2)} << 16;
    extra = " pos=" + std::to_string(position);
  } else if (op == "close") {
    ax = binding::FileClose(b, c.hb);
  } else if (op == "forge") {
    std::memset(b.segment().at(c.hb), 0x5A, protocol::kHandleBlockSize);
  } else if (op == "desc") {
    std::string text = rest(p, 3);
    text.resize(protocol::kDescriptionSize, ' ');
    std::memcpy(b.segment().at(c.data), text.data(), protocol::kDescriptionSize);
    ax = binding::MacroSetDescription(b, number(p[1]), c.data, number(p[2]));
  } else if (op == "body") {
    std::string bytes = from_hex(p.size() > 2 ? p[2] : "");
    std::memcpy(b.segment().at(c.data), bytes.data(), bytes.size());
    ax = binding::MacroSetBody(b, number(p[1]), bytes.empty() ? 0 : c.data,
                               static_cast<uint16_t>(bytes.size()));
  } else if (op == "getdesc") {
    ax = binding::MacroGetDescription(b, number(p[1]), c.data, binding::far(b, c.word));
    extra = " desc=" + c.bytes(c.data, protocol::kDescriptionSize) +
            " key=" + std::to_string(b.segment().word(c.word));
  } else if (op == "run") {
    ax = binding::MacroRun(b, number(p[1]));
  } else if (op == "raw") {
    std::vector<uint16_t> words;
    for (size_t i = 2; i < p.size(); ++i) words.push_back(number(p[i]));
    ax = b.call(service_number(p[1]), words);
    extra = " dx=" + std::to_string(b.dx()) + " data=" + hex(c.bytes(c.data, 8));
  } else if (op == "sleep") {
    struct timespec pause {
      number(p[1]) / 1000, (number(p[1]) % 1000) * 1000000L
    };
    nanosleep(&pause, nullptr);
  } else if (op == "hold") {
    ax = hold_until_input_ends();
  } else if (op == "say") {
    extra = " " + rest(p, 1);
  } else {
    extra = " unknown step";
  }
  return " ax=" + std::to_string(ax) + extra;
}

}  // namespace

int main(int argc, char** argv) {
  host::posix::Os& host = host::posix::system_os();
  host::posix::HostLink link(host);
  Binding b(link);
  Client client{b};
  for (int i = 1; i < argc; ++i) {
    std::string line = argv[i] + step(client, split(argv[i])) + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  }
  // As the programs do, a client whose resident went away says so.
  if (b.resident_lost()) {
    std::fputs("Halyard must be loaded.\n", stdout);
    return 1;
  }
  return 0;
}
