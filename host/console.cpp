#include "host/host.h"

namespace host {

void write_text(Host& host, const std::string& text) {
  // Console output has nowhere to report its own failure.
  (void)host.console_write(text.data(), text.size());
}

bool read_line(Host& host, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c;
    Result r = host.console_read(&c, 1);
    if (!r.ok() || r.value == 0) return any;
    any = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

int read_key(Host& host) {
  host.console_raw();
  unsigned char c;
  Result r = host.console_read(&c, 1);
  host.console_cooked();
  if (!r.ok() || r.value == 0) return -1;
  return c;
}

}  // namespace host
