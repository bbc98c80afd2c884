// A command for the shell's end-to-end tests: prints its process id and
// "ready", then every byte it reads, in hex, with its terminal raw; prints
// its window size as "size ROWSxCOLUMNS" at start and on each change; ends
// at end of input or Ctrl-D.
//   hex_echo                     all of it on the terminal
//   hex_echo --echo LOG          the hex in LOG; character keys echoed
//   hex_echo --stream BYTES LOG  the hex in LOG; for each byte read, the
//                                next piece of BYTES bytes of the stream
//                                pattern on the terminal, the rest at Ctrl-D
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stream_pattern.h"

namespace {

volatile sig_atomic_t resized = 0;

void note_resize(int) {
  resized = 1;
}

void print_size() {
  struct winsize size {};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0)
    std::printf("size %dx%d\r\n", size.ws_row, size.ws_col);
  std::fflush(stdout);
}

// Echoes a character key; the bytes of an escape sequence show nothing.
class Echo {
 public:
  void byte(unsigned char c) {
    if (state_ == kEsc) {
      state_ = c == '[' ? kCsi : c == 'O' ? kSs3 : kText;
      return;
    }
    if (state_ == kSs3 || (state_ == kCsi && c >= 0x40 && c <= 0x7E)) {
      state_ = kText;
      return;
    }
    if (state_ == kCsi) return;
    if (c == 0x1b) {
      state_ = kEsc;
    } else if (c == '\r') {
      std::fputs("\r\n", stdout);
    } else if (c >= 0x20 && c != 0x7F) {
      std::putchar(c);
    }
  }

 private:
  enum { kText, kEsc, kCsi, kSs3 } state_ = kText;
};

// The stream pattern from `at` up to `end` at most, a piece at a time.
class Stream {
 public:
  explicit Stream(size_t end) : end_(end) {}
  bool write_piece() { return write_up_to(at_ + kPiece); }
  bool write_rest() { return write_up_to(end_); }

 private:
  static constexpr size_t kPiece = 512;
  bool write_up_to(size_t until) {
    unsigned char piece[kPiece];
    while (at_ < until && at_ < end_) {
      size_t n = 0;
      for (; n < kPiece && at_ + n < until && at_ + n < end_; ++n)
        piece[n] = shell_e2e::stream_byte(at_ + n);
      for (size_t done = 0; done < n;) {
        const ssize_t w = write(STDOUT_FILENO, piece + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
      }
      at_ += n;
    }
    return true;
  }
  size_t at_ = 0;
  size_t end_;
};

}  // namespace

int main(int argc, char** argv) {
  FILE* log = stdout;
  const bool echo = argc == 3 && std::strcmp(argv[1], "--echo") == 0;
  const bool streams = argc == 4 && std::strcmp(argv[1], "--stream") == 0;
  Stream stream(streams ? std::strtoul(argv[2], nullptr, 10) : 0);
  if ((echo || streams) && (log = std::fopen(argv[argc - 1], "w")) == nullptr) return 1;
  Echo echoed;
  struct termios t {};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    cfmakeraw(&t);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) return 1;
  }
  struct sigaction action {};
  action.sa_handler = note_resize;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGWINCH, &action, nullptr) != 0) return 1;
  if (!echo && !streams) print_size();
  std::fprintf(log, "pid %d\r\nready\r\n", static_cast<int>(getpid()));
  std::fflush(log);
  unsigned char buffer[256];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (resized && !echo && !streams) {
      resized = 0;
      print_size();
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i) {
      // Ctrl-D ends it, with a status of its own
      if (buffer[i] == 0x04) return stream.write_rest() ? 3 : 1;
      std::fprintf(log, "%02x ", buffer[i]);
      if (echo) echoed.byte(buffer[i]);
      if (streams && !stream.write_piece()) return 1;
    }
    std::fflush(log);
    std::fflush(stdout);
  }
}
