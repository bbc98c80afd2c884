/*
 * Carries fixed-size messages and file descriptors over a Unix stream socket, and opens the
 * connection to the resident. connect_resident checks the directory before connecting and the
 * peer's user after it, so a socket it returns has passed both and has its timeouts set. Sending
 * and receiving retry when a signal interrupts them and treat a partial transfer as failure.
 */
#include "binding/wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "binding/resident_dir.h"

namespace binding::wire {
namespace {
constexpr int kMaxFds = 4;
}  // namespace

bool send_message(int sock, const void* data, size_t size, const int* fds, int fd_count) {
  // The control buffer below has room for kMaxFds descriptors and no more.
  if (fd_count < 0 || fd_count > kMaxFds) return false;
  struct iovec iov {
    const_cast<void*>(data), size
  };
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
  struct msghdr msg {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  if (fd_count > 0) {
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(sizeof(int) * fd_count);
    struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = SOL_SOCKET;
    cmsg->cmsg_type = SCM_RIGHTS;
    cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fd_count);
    std::memcpy(CMSG_DATA(cmsg), fds, sizeof(int) * fd_count);
  }
  ssize_t n;
  // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
  // process.
  do n = ::sendmsg(sock, &msg, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size);
}

bool receive_message(int sock, void* data, size_t size, int* fds, int max_fds, int& fd_count) {
  fd_count = 0;
  struct iovec iov {
    data, size
  };
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFds)] = {};
  struct msghdr msg {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do n = ::recvmsg(sock, &msg, MSG_CMSG_CLOEXEC | MSG_WAITALL);
  while (n < 0 && errno == EINTR);
  for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // cmsg_len includes the header, so that is taken off first: two 4-byte descriptors leave 8
    // bytes, a count of 2.
    int count = static_cast<int>((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
    for (int i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      // Received descriptors are already open in this process, so surplus ones must be closed or
      // they leak.
      if (fd_count < max_fds)
        fds[fd_count++] = fd;
      else
        ::close(fd);
    }
  }
  // The caller owns descriptors only when this returns true, which is why handshake() can simply
  // return on failure.
  if (n != static_cast<ssize_t>(size) || (msg.msg_flags & MSG_CTRUNC) != 0) {
    for (int i = 0; i < fd_count; ++i) ::close(fds[i]);
    fd_count = 0;
    return false;
  }
  return true;
}

bool peer_is_same_user(int sock) {
#if defined(__linux__)
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (::getsockopt(sock, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == ::geteuid();
#else
  uid_t uid;
  gid_t gid;
  if (::getpeereid(sock, &uid, &gid) != 0) return false;
  return uid == ::geteuid();
#endif
}

bool set_timeouts(int sock, int milliseconds) {
  // 2500 ms becomes 2 s and 500000 µs.
  struct timeval tv {
    milliseconds / 1000, (milliseconds % 1000) * 1000
  };
  return ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

int connect_resident(const std::string& dir, int timeout_ms) {
  if (check_resident_directory(dir) != DirectoryCheck::kSafe) return -1;
  std::string path = socket_path(dir);
  struct sockaddr_un address {};
  // An equal size is refused too, because the copy below includes the terminating zero.
  if (path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  // The timeouts go first so that they cover connect as well.
  bool ok = set_timeouts(sock, timeout_ms) &&
            ::connect(sock, reinterpret_cast<struct sockaddr*>(&address), sizeof address) == 0 &&
            peer_is_same_user(sock);
  if (!ok) {
    ::close(sock);
    return -1;
  }
  return sock;
}

bool peer_connected(int sock) {
  struct pollfd p {
    sock, POLLIN, 0
  };
  int n = ::poll(&p, 1, 0);
  // An interrupted poll proves nothing about the peer, so it still counts as connected.
  if (n < 0) return errno == EINTR;
  if (n == 0) return true;
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
  // Readable: a peer that has gone reads as end of stream.
  char c;
  // Peeking leaves the byte for a later read; a result of 0 is end of stream and means the peer
  // has gone.
  ssize_t r = ::recv(sock, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return r > 0 || (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

}  // namespace binding::wire
