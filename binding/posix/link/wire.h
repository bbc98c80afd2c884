// The resident's socket protocol. A connection opens with a hello: a
// client hands over its shared data segment, its current directory and its
// root directory (in that order: kClientDescriptors), so that the resident
// finds names as the client itself would, in its mount namespace too, and
// gets the conventional-memory image back; an admin connection asks for
// one command and reads its text answer until the resident closes. A
// client that finds the resident full is told to wait, and later either
// to say its hello again or that the wait is over. After the hello, a
// client's only bytes on its socket are rings of the doorbell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/posix/os.h"

namespace host::posix::wire {

constexpr uint32_t kMagic = 0x4459484c;  // "LHYD"
constexpr uint32_t kVersion = 3;

// The longest a resident holds a client that waits for a place.
constexpr uint32_t kLongestPlaceWaitMs = 60000;

// Room for a client's current directory as a name from its root.
constexpr size_t kDirectoryNameSize = 4096;

// The descriptors of a client's hello, by place.
enum ClientDescriptor { kSegmentFd, kDirectoryFd, kRootFd, kClientDescriptors };

enum class Kind : uint32_t { kClient = 1, kAdmin = 2 };

struct Hello {
  uint32_t magic = kMagic;
  uint32_t version = kVersion;
  Kind kind = Kind::kClient;
  // Admin: the command. Client: kTerminalWord and the terminal's token when
  // it runs inside a `halyard shell`, else empty.
  char command[32] = {};
  // A client's current directory as its own root sees it, NUL-ended;
  // empty when it lies outside that root or cannot be named.
  char directory[kDirectoryNameSize] = {};
};

// Where a `halyard shell` puts its token for the clients it runs, and how
// a client's hello hands it over.
inline constexpr char kTerminalVariable[] = "HALYARD_TERMINAL";
inline constexpr char kTerminalWord[] = "terminal ";
// The token in a client's hello; 0 for none.
int terminal_of(const Hello& hello);

// What the resident answers a hello: accepted, refused, or held.
enum class Refusal : uint32_t {
  kNone = 0,   // accepted: the image comes with it
  kBusy = 1,   // refused: no room, and no more waiting
  kWait = 2,   // full: wait up to wait_ms for a place
  kAgain = 3,  // a place is free: send the hello again
};

struct Reply {
  uint32_t magic = kMagic;
  uint32_t status = 0;  // a Refusal
  uint32_t image_size = 0;
  uint32_t wait_ms = 0;  // with kWait
};

// Sends size bytes and up to kMaxPassedDescriptors descriptors in one message.
bool send_message(Os& os, int sock, const void* data, size_t size, const int* fds, int fd_count);
// Receives exactly size bytes and up to max_fds descriptors (fd_count set).
// Descriptors beyond max_fds are closed.
bool receive_message(Os& os, int sock, void* data, size_t size, int* fds, int max_fds,
                     int& fd_count);

// True when the peer of a connected Unix socket runs as this user.
bool peer_is_same_user(Os& os, int sock);
// Connects to the resident of dir; -1 when the directory is unsafe (an
// enterable one is accepted only when `enterable` says so), there is no
// socket, nobody listens, or the peer is another user.
int connect_resident(Os& os, const std::string& dir, int timeout_ms, bool enterable = false);
// True while the peer is connected (no hangup, no end of stream).
bool peer_connected(Os& os, int sock);

// The doorbell's second way in: a byte on the socket wakes a resident that
// sleeps on it.
void ring(Os& os, int sock);
// Resident: sleeps until the client rings (true, rings taken) or hangs up,
// or until stop_fd turns readable (false).
bool wait_for_ring(Os& os, int sock, int stop_fd);

}  // namespace host::posix::wire
