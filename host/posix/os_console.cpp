/*
 * Small console helpers that work on any FileOs, reading one byte per call so that nothing beyond
 * the line or key is consumed.
 */
#include "host/posix/os.h"

namespace host::posix {

void write_text(FileOs& host, const std::string& text) {
  // Console output has nowhere to report its own failure.
  (void)host.console_write(text.data(), text.size());
}

bool read_line(FileOs& host, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c;
    SysResult r = host.console_read(&c, 1);
    // A last line without a line end still counts: "ab" gives true, and the next call gives false.
    if (!r.ok() || r.value == 0) return any;
    any = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

int read_key(FileOs& host) {
  host.console_raw();
  unsigned char c;
  SysResult r = host.console_read(&c, 1);
  host.console_cooked();
  if (!r.ok() || r.value == 0) return -1;
  return c;
}

}  // namespace host::posix
