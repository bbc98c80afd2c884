/*
 * Gives a program its data segment, a view of conventional memory and far calls into a resident
 * process. The constructor only creates the segment; the first read of conventional memory makes
 * the one attempt to attach, which passes the segment over a socket and maps the image that comes
 * back. Far calls then depend on the socket that attempt left behind, so a call made before any
 * read, or after a failed attach, is answered locally with 0xFFFF.
 */
#include "binding/host_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "binding/doorbell.h"
#include "binding/resident_dir.h"
#include "binding/wire.h"

namespace binding {
namespace {

// connect_resident leaves this timeout on the socket, so it also limits each wait for the reply in
// handshake().
constexpr int kConnectTimeoutMs = 5000;

void close_quietly(host::posix::Os& host, int fd) {
  if (fd >= 0) (void)host.close(fd);
}

}  // namespace

struct HostLink::State {
  explicit State(host::posix::Os& h) : host(h) {}

  host::posix::Os& host;
  // Stays -1 when the segment is private memory, which rules out attaching and tells the
  // destructor there is nothing to unmap.
  int shared_fd = -1;
  uint8_t* shared = nullptr;             // segment and control page
  std::vector<uint8_t> private_segment;  // when no shared memory could be had
  int sock = -1;
  const uint8_t* image = nullptr;
  size_t image_size = 0;
  std::vector<uint8_t> blank;  // memory without a resident
  // Records that attaching was tried, not that it worked, so a failed attempt is not repeated.
  bool attached = false;

  void create_segment();
  bool attach();
  bool handshake();
  bool map_image(int image_fd, uint32_t size);
  [[noreturn]] void resident_lost();
};

void HostLink::State::create_segment() {
  host::posix::SysResult fd = host.shared_create(kSharedSize);
  if (fd.ok()) {
    host::posix::SysResult address = host.map(static_cast<int>(fd.value), kSharedSize, true);
    if (address.ok()) {
      shared_fd = static_cast<int>(fd.value);
      shared = reinterpret_cast<uint8_t*>(address.value);
      return;
    }
    // shared_fd is not set yet, so the destructor would not close this descriptor.
    close_quietly(host, static_cast<int>(fd.value));
  }
  private_segment.assign(kSharedSize, 0);
  shared = private_segment.data();
}

bool HostLink::State::map_image(int image_fd, uint32_t size) {
  // A shorter image would make reads near the top of conventional memory fail, so it counts as no
  // resident.
  if (size < kConventionalSize) return false;
  host::posix::SysResult address = host.map(image_fd, size, false);
  if (!address.ok()) return false;
  image = reinterpret_cast<const uint8_t*>(address.value);
  image_size = size;
  return true;
}

bool HostLink::State::handshake() {
  host::posix::SysResult cwd = host.open(host::posix::kCurrentDir, ".", O_RDONLY | O_DIRECTORY, 0);
  if (!cwd.ok()) return false;
  wire::Hello hello;
  int fds[2] = {shared_fd, static_cast<int>(cwd.value)};
  bool sent = wire::send_message(sock, &hello, sizeof hello, fds, 2);
  // The message carries its own reference to the directory, so this copy can go whether or not the
  // send worked.
  close_quietly(host, static_cast<int>(cwd.value));
  if (!sent) return false;
  wire::Reply reply;
  int image_fd = -1;
  int count = 0;
  if (!wire::receive_message(sock, &reply, sizeof reply, &image_fd, 1, count)) return false;
  // The mapping comes last, so it is tried only with a descriptor in hand and an accepted reply.
  bool ok = count == 1 && reply.magic == wire::kMagic && reply.status == 0 &&
            map_image(image_fd, reply.image_size);
  if (count == 1) close_quietly(host, image_fd);
  return ok;
}

bool HostLink::State::attach() {
  // Private memory has no descriptor to hand over, so no resident could see the segment.
  if (shared_fd < 0) return false;
  sock = wire::connect_resident(resident_directory(), kConnectTimeoutMs);
  if (sock < 0) return false;
  if (handshake()) return true;
  close_quietly(host, sock);
  sock = -1;
  return false;
}

void HostLink::State::resident_lost() {
  // The resident went away in the middle of a run: nothing the program
  // asked for can be done any more, and waiting would hang.
  host::posix::write_text(host, "Halyard must be loaded.\n");
  std::exit(1);
}

HostLink::HostLink(host::posix::Os& host) : state_(std::make_unique<State>(host)) {
  state_->create_segment();
}

HostLink::~HostLink() {
  State& s = *state_;
  if (s.image != nullptr) s.host.unmap(const_cast<uint8_t*>(s.image), s.image_size);
  close_quietly(s.host, s.sock);
  if (s.shared_fd >= 0) {
    s.host.unmap(s.shared, kSharedSize);
    close_quietly(s.host, s.shared_fd);
  }
}

uint8_t* HostLink::segment() {
  return state_->shared;
}

std::span<const uint8_t> HostLink::conventional_memory() {
  State& s = *state_;
  if (!s.attached) {
    s.attached = true;
    // Zeros of full size keep reads in range succeeding even without a resident.
    if (!s.attach()) s.blank.assign(kConventionalSize, 0);
  }
  if (s.image != nullptr) return {s.image, s.image_size};
  return s.blank;
}

bool HostLink::read_conventional(uint32_t at, std::span<uint8_t> out) {
  return read_image(conventional_memory(), at, out);
}

bool HostLink::far_call(Registers& regs) {
  State& s = *state_;
  if (s.sock < 0) {
    // No resident behind the entry: the call does nothing.
    regs.ax = 0xFFFF;
    return true;
  }
  int sock = s.sock;
  // The doorbell call gets a test of the socket, so that a resident that has gone can end the
  // wait.
  bool answered =
      doorbell_call(*control_page(s.shared), regs, [sock] { return wire::peer_connected(sock); });
  if (!answered) s.resident_lost();
  return true;
}

}  // namespace binding
