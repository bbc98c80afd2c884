#include "binding/posix/link/host_link.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binding/posix/link/doorbell.h"
#include "binding/posix/link/resident_dir.h"
#include "binding/posix/link/wire.h"

namespace host::posix {
namespace {

constexpr int kConnectTimeoutMs = 5000;

void close_quietly(Os& os, int fd) {
  if (fd >= 0) (void)os.close(fd);
}

}  // namespace

struct HostLink::State {
  explicit State(Os& o) : os(o) {}

  Os& os;
  int shared_fd = -1;
  uint8_t* shared = nullptr;             // segment and control page
  std::vector<uint8_t> private_segment;  // when no shared memory could be had
  int sock = -1;
  const uint8_t* image = nullptr;
  size_t image_size = 0;
  std::vector<uint8_t> blank;  // memory without a resident
  bool attached = false;

  void create_segment();
  bool attach();
  bool handshake();
  bool map_image(int image_fd, uint32_t size);
};

void HostLink::State::create_segment() {
  SysResult fd = os.shared_create(kSharedSize);
  if (fd.ok()) {
    SysResult address = os.map(static_cast<int>(fd.value), kSharedSize, true);
    if (address.ok()) {
      shared_fd = static_cast<int>(fd.value);
      shared = reinterpret_cast<uint8_t*>(address.value);
      return;
    }
    close_quietly(os, static_cast<int>(fd.value));
  }
  private_segment.assign(kSharedSize, 0);
  shared = private_segment.data();
}

bool HostLink::State::map_image(int image_fd, uint32_t size) {
  if (size < binding::kConventionalSize) return false;
  SysResult address = os.map(image_fd, size, false);
  if (!address.ok()) return false;
  image = reinterpret_cast<const uint8_t*>(address.value);
  image_size = size;
  return true;
}

namespace {

// The directory and the root that the client's names start from.
bool open_places(Os& os, int (&fds)[wire::kClientDescriptors]) {
  SysResult cwd = os.open(kCurrentDir, ".", O_RDONLY | O_DIRECTORY, 0);
  if (!cwd.ok()) return false;
  SysResult root = os.open(kCurrentDir, "/", O_RDONLY | O_DIRECTORY, 0);
  if (!root.ok()) {
    close_quietly(os, static_cast<int>(cwd.value));
    return false;
  }
  fds[wire::kDirectoryFd] = static_cast<int>(cwd.value);
  fds[wire::kRootFd] = static_cast<int>(root.value);
  return true;
}

}  // namespace

bool HostLink::State::handshake() {
  int fds[wire::kClientDescriptors] = {shared_fd, -1, -1};
  if (!open_places(os, fds)) return false;
  wire::Hello hello;
  // Inside a `halyard shell`, its MacroRuns type into that terminal.
  if (const char* token = std::getenv(wire::kTerminalVariable); token != nullptr)
    std::snprintf(hello.command, sizeof hello.command, "%s%s", wire::kTerminalWord, token);
  // A directory that cannot be named from the root goes unnamed.
  if (!os.current_directory(hello.directory, sizeof hello.directory).ok()) hello.directory[0] = 0;
  bool ok = wire::send_message(os, sock, &hello, sizeof hello, fds, wire::kClientDescriptors);
  wire::Reply reply;
  int image_fd = -1;
  int count = 0;
  // A full resident holds the client until a place is free, then asks for
  // the hello again; it ends the wait itself once its bound has passed.
  while (ok && wire::receive_message(os, sock, &reply, sizeof reply, &image_fd, 1, count) &&
         reply.magic == wire::kMagic && count == 0) {
    if (reply.status == static_cast<uint32_t>(wire::Refusal::kWait))
      ok = os.set_timeouts(sock,
                           static_cast<int>(std::min(reply.wait_ms, wire::kLongestPlaceWaitMs)) +
                               kConnectTimeoutMs)
               .ok();
    else if (reply.status == static_cast<uint32_t>(wire::Refusal::kAgain))
      ok = os.set_timeouts(sock, kConnectTimeoutMs).ok() &&
           wire::send_message(os, sock, &hello, sizeof hello, fds, wire::kClientDescriptors);
    else
      ok = false;
  }
  close_quietly(os, fds[wire::kDirectoryFd]);
  close_quietly(os, fds[wire::kRootFd]);
  // Only an acceptance comes with the image.
  ok = ok && count == 1 && reply.magic == wire::kMagic &&
       reply.status == static_cast<uint32_t>(wire::Refusal::kNone) &&
       map_image(image_fd, reply.image_size);
  if (count == 1) close_quietly(os, image_fd);
  return ok;
}

bool HostLink::State::attach() {
  if (shared_fd < 0) return false;
  sock = wire::connect_resident(os, resident_directory(os), kConnectTimeoutMs);
  if (sock < 0) return false;
  if (handshake()) return true;
  close_quietly(os, sock);
  sock = -1;
  return false;
}

HostLink::HostLink(Os& os) : state_(std::make_unique<State>(os)) {
  state_->create_segment();
}

HostLink::~HostLink() {
  State& s = *state_;
  if (s.image != nullptr) s.os.unmap(const_cast<uint8_t*>(s.image), s.image_size);
  close_quietly(s.os, s.sock);
  if (s.shared_fd >= 0) {
    s.os.unmap(s.shared, kSharedSize);
    close_quietly(s.os, s.shared_fd);
  }
}

uint8_t* HostLink::segment() {
  return state_->shared;
}

std::span<const uint8_t> HostLink::conventional_memory() {
  State& s = *state_;
  if (!s.attached) {
    s.attached = true;
    if (!s.attach()) s.blank.assign(binding::kConventionalSize, 0);
  }
  if (s.image != nullptr) return {s.image, s.image_size};
  return s.blank;
}

bool HostLink::read_conventional(uint32_t at, std::span<uint8_t> out) {
  return binding::read_image(conventional_memory(), at, out);
}

bool HostLink::far_call(binding::Registers& regs) {
  State& s = *state_;
  // No resident behind the entry: nobody answers.
  if (s.sock < 0) return false;
  Os& os = s.os;
  int sock = s.sock;
  ControlPage& page = *control_page(s.shared);
  copy_frame(page, s.shared, regs);
  bool answered = doorbell_call(
      os, page, regs, [&os, sock] { return wire::peer_connected(os, sock); },
      [&os, sock] { wire::ring(os, sock); });
  // A resident gone in the middle of a run answers nothing more; the
  // program tells its user in its own words.
  return answered;
}

}  // namespace host::posix
