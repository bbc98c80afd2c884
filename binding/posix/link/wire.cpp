/*
 * Moves fixed-size messages and one-byte rings over a Unix stream socket. A connection is made
 * only after the directory passes its check, and is kept only if the peer's user matches. Later,
 * one side rings while the other sleeps in wait_for_ring. No state is kept between calls, so the
 * caller owns the socket and the descriptors it receives.
 */
#include "binding/posix/link/wire.h"

#include <errno.h>
#include <poll.h>

#include <cstring>

#include "binding/posix/link/resident_dir.h"

namespace host::posix::wire {

bool send_message(Os& os, int sock, const void* data, size_t size, const int* fds, int fd_count) {
  SysResult sent = os.send_message(sock, data, size, fds, fd_count);
  return sent.ok() && sent.value == static_cast<int64_t>(size);
}

bool receive_message(Os& os, int sock, void* data, size_t size, int* fds, int max_fds,
                     int& fd_count) {
  // A short read is not continued: the bytes taken are lost, so the stream can no longer be
  // trusted to start at a message.
  SysResult got = os.receive_message(sock, data, size, fds, max_fds, fd_count);
  if (got.ok() && got.value == static_cast<int64_t>(size)) return true;
  // Closed here, and forgotten: a later close of the same numbers could
  // shut what another session has opened since.
  for (int i = 0; i < fd_count; ++i) {
    (void)os.close(fds[i]);
    fds[i] = -1;
  }
  fd_count = 0;
  return false;
}

bool peer_is_same_user(Os& os, int sock) {
  SysResult uid = os.peer_user(sock);
  return uid.ok() && uid.value == static_cast<int64_t>(os.effective_user());
}

int connect_resident(Os& os, const std::string& dir, int timeout_ms, bool enterable) {
  const DirectoryCheck check = check_resident_directory(os, dir);
  if (check != DirectoryCheck::kSafe && !(enterable && check == DirectoryCheck::kEnterable))
    return -1;
  SysResult sock = os.socket_stream();
  if (!sock.ok()) return -1;
  int fd = static_cast<int>(sock.value);
  // Timeouts come first so that connect already runs under them; the user check comes last because
  // it needs a connected peer.
  bool ok = os.set_timeouts(fd, timeout_ms).ok() && os.connect(fd, socket_path(dir).c_str()).ok() &&
            peer_is_same_user(os, fd);
  if (!ok) {
    (void)os.close(fd);
    return -1;
  }
  return fd;
}

bool peer_connected(Os& os, int sock) {
  struct pollfd p {
    sock, POLLIN, 0
  };
  SysResult n = os.poll(&p, 1, 0);
  if (!n.ok()) return n.error == EINTR;
  if (n.value == 0) return true;
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
  // Readable: a peer that has gone reads as end of stream.
  char c;
  // Peeking leaves the byte queued for whoever reads next.
  SysResult r = os.receive(sock, &c, 1, Receive::kPeek);
  return r.ok() ? r.value > 0 : r.error == EAGAIN || r.error == EWOULDBLOCK || r.error == EINTR;
}

void ring(Os& os, int sock) {
  const char bell = 'r';
  // A ring that cannot be sent finds the resident awake or gone.
  (void)os.send_message(sock, &bell, 1, nullptr, 0);
}

bool wait_for_ring(Os& os, int sock, int stop_fd) {
  for (;;) {
    struct pollfd fds[2] = {{sock, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    SysResult n = os.poll(fds, stop_fd >= 0 ? 2 : 1, -1);
    if (!n.ok()) {
      if (n.error == EINTR) continue;
      return false;
    }
    // Stop wins when both are ready, and the rings stay unread.
    if (stop_fd >= 0 && fds[1].revents != 0) return false;
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) return false;
    char rings[64];
    // POLLHUP is left to this read, so rings sent before a hangup still return true. Up to 64
    // rings merge into one wake.
    SysResult taken = os.receive(sock, rings, sizeof rings, Receive::kTake);
    // End of stream: the client has gone.
    if (taken.ok()) return taken.value > 0;
    if (taken.error != EAGAIN && taken.error != EWOULDBLOCK && taken.error != EINTR) return false;
  }
}

}  // namespace host::posix::wire

namespace host::posix::wire {

int terminal_of(const Hello& hello) {
  const size_t length = strnlen(hello.command, sizeof hello.command);
  const size_t word = sizeof kTerminalWord - 1;
  if (length <= word || std::strncmp(hello.command, kTerminalWord, word) != 0) return 0;
  int token = 0;
  for (size_t i = word; i < length; ++i) {
    // The bound is tested before multiplying, so the largest token is 9999999 * 10 + 9 = 99999999.
    // For "terminal 42" the digits start at index 9 and give 42.
    if (hello.command[i] < '0' || hello.command[i] > '9' || token > 9999999) return 0;
    token = token * 10 + (hello.command[i] - '0');
  }
  return token;
}

}  // namespace host::posix::wire
