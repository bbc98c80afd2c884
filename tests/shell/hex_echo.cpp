// A command for the shell's end-to-end tests: prints its process id and
// "ready", then every
// byte it reads, in hex, with its terminal raw; prints its window size as
// "size ROWSxCOLUMNS" at start and on each change; ends at end of input.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
  FILE* log = stdout;
  const bool echo = argc == 3 && std::strcmp(argv[1], "--echo") == 0;
  if (echo && (log = std::fopen(argv[2], "w")) == nullptr) return 1;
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
  if (!echo) print_size();
  std::fprintf(log, "pid %d\r\nready\r\n", static_cast<int>(getpid()));
  std::fflush(log);
  unsigned char buffer[256];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (resized && !echo) {
      resized = 0;
      print_size();
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == 0x04) return 3;  // Ctrl-D ends it, with a status of its own
      std::fprintf(log, "%02x ", buffer[i]);
      if (echo) echoed.byte(buffer[i]);
    }
    std::fflush(log);
    std::fflush(stdout);
  }
}
