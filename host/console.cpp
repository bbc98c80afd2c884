#include "host/host.h"

namespace host {

void write_text(Host& host, std::string_view text) {
  // Console output has nowhere to report its own failure.
  (void)host.console_write(text.data(), text.size());
}

bool read_line(Host& host, std::span<char> line, size_t& length) {
  length = 0;
  bool any = false;
  bool carriage_return = false;  // held back: it ends the line when LF follows
  for (;;) {
    char c;
    Result<size_t> r = host.console_read(&c, 1);
    if (!r.ok() || r.value == 0) break;
    any = true;
    if (c == '\n') {
      carriage_return = false;
      break;
    }
    if (carriage_return && length < line.size()) line[length++] = '\r';
    carriage_return = c == '\r';
    if (!carriage_return && length < line.size()) line[length++] = c;
  }
  if (carriage_return && length < line.size()) line[length++] = '\r';
  return any;
}

}  // namespace host
