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

}  // namespace

int main() {
  struct termios t {};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    cfmakeraw(&t);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) return 1;
  }
  struct sigaction action {};
  action.sa_handler = note_resize;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGWINCH, &action, nullptr) != 0) return 1;
  print_size();
  std::printf("pid %d\r\nready\r\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  unsigned char buffer[256];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (resized) {
      resized = 0;
      print_size();
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == 0x04) return 3;  // Ctrl-D ends it, with a status of its own
      std::printf("%02x ", buffer[i]);
    }
    std::fflush(stdout);
  }
}
