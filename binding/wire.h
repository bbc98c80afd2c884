// The resident's socket protocol. A connection opens with a hello: a
// client hands over its shared data segment and its current directory and
// gets the conventional-memory image back; an admin connection asks for
// one command and reads its text answer until the resident closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace binding::wire {

constexpr uint32_t kMagic = 0x4459484c;  // "LHYD"
constexpr uint32_t kVersion = 1;

enum class Kind : uint32_t { kClient = 1, kAdmin = 2 };

struct Hello {
  uint32_t magic = kMagic;
  uint32_t version = kVersion;
  Kind kind = Kind::kClient;
  char command[32] = {};
};

struct Reply {
  uint32_t magic = kMagic;
  uint32_t status = 0;  // 0 = accepted
  uint32_t image_size = 0;
};

// Sends size bytes and up to 4 descriptors in one message.
bool send_message(int sock, const void* data, size_t size, const int* fds, int fd_count);
// Receives exactly size bytes and up to max_fds descriptors (fd_count set).
// Descriptors beyond max_fds are closed.
bool receive_message(int sock, void* data, size_t size, int* fds, int max_fds, int& fd_count);

// True when the peer of a connected Unix socket runs as this user.
bool peer_is_same_user(int sock);
// Send and receive timeouts on a socket.
bool set_timeouts(int sock, int milliseconds);
// Connects to the resident of dir; -1 when the directory is unsafe, there
// is no socket, nobody listens, or the peer is another user.
int connect_resident(const std::string& dir, int timeout_ms);
// True while the peer is connected (no hangup, no end of stream).
bool peer_connected(int sock);

}  // namespace binding::wire
