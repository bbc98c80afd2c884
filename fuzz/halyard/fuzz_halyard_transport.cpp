// The fuzzer's bytes as service calls through the real transport: the
// resident serves in this process (its own thread, its own private
// directory), and real HostLink clients reach it over its socket, their
// shared segments and doorbells, each session on a resident thread of its
// own, one session after another; now and then a stray connection says a
// hello of the fuzzer's bytes, descriptors with it or not. After every
// input the resident must still answer. Its file services reach nothing
// but a scratch directory.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "binding/binding.h"
#include "binding/core_services.h"
#include "binding/posix/link/host_link.h"
#include "binding/posix/link/resident_dir.h"
#include "binding/posix/link/wire.h"
#include "fuzz/halyard/fuzz_input.h"
#include "halyard/posix/daemon.h"
#include "host/posix/fake_os.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"

namespace {

namespace posix = host::posix;

[[noreturn]] void fail(const char* why) {
  std::fprintf(stderr, "fuzz_halyard_transport: %s\n", why);
  std::abort();
}

bool climbs(std::string_view path) {
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(at, end - at) == "..") return true;
    at = end + 1;
  }
  return false;
}

// The real system, with every name of a file service inside the scratch
// directory: the clients hand it over as their directory and their root,
// and the resident's walks cannot climb out of it.
class ScratchOs final : public posix::FakeOs {
 public:
  ScratchOs(std::string scratch, int scratch_fd)
      : scratch_(std::move(scratch)), scratch_fd_(scratch_fd) {}

  posix::SysResult open(int dir, const char* path, int flags, int mode) override {
    const std::string_view name(path);
    if (dir == posix::kCurrentDir && (name == "." || name == "/"))
      return FakeOs::open(dir, scratch_.c_str(), flags, mode);
    return FakeOs::open(dir, path, flags, mode);
  }
  int scratch_fd() const { return scratch_fd_; }
  posix::SysResult open_resolved(int, const char* path, int flags, int mode,
                                 unsigned resolve) override {
    // Without a walk that stops at the root, ".." is the one way out.
    if (climbs(path)) return posix::SysResult::fail(EACCES);
    posix::SysResult r = FakeOs::open_resolved(
        scratch_fd_, path, flags, mode,
        (resolve & ~unsigned{posix::kResolveBeneath}) | posix::kResolveInRoot);
    // Never an unlimited walk in its place.
    return r.error == ENOSYS ? posix::SysResult::fail(EACCES) : r;
  }

 private:
  std::string scratch_;
  int scratch_fd_;
};

struct World {
  std::string home;
  std::string scratch;
  std::unique_ptr<ScratchOs> os;
  std::thread resident;
};

World* world = nullptr;

void stop_resident() {
  std::string answer;
  (void)halyard::admin_request(*world->os, world->home + "/resident", "stop", answer);
  if (world->resident.joinable()) world->resident.join();
  std::error_code ignored;
  std::filesystem::remove_all(world->home, ignored);
}

void start_resident() {
  world = new World;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-transport-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fail("no private directory");
  world->home = pattern;
  world->scratch = pattern + "/files";
  if (::mkdir(world->scratch.c_str(), 0700) != 0) fail("no scratch directory");
  const int scratch_fd = ::open(world->scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scratch_fd < 0) fail("cannot open the scratch directory");
  world->os = std::make_unique<ScratchOs>(world->scratch, scratch_fd);
  const std::string dir = pattern + "/resident";
  ::setenv("HALYARD_DIR", dir.c_str(), 1);
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) fail("no pipe");
  halyard::ServeSetup setup;
  setup.ready_fd = ready[1];
  world->resident = std::thread(
      [dir, setup] { (void)halyard::serve(*world->os, dir, halyard::Options{}, setup); });
  char answer = 0;
  if (::read(ready[0], &answer, 1) != 1 || answer != 'R') fail("the resident did not start");
  ::close(ready[0]);
  std::atexit(stop_resident);
}

using fuzz::Input;

constexpr size_t kMeaningful = std::size(protocol::kNamedServices);
constexpr int kMaxSteps = 64;

// One client: its link to the resident and its binding.
struct Client {
  explicit Client(posix::Os& os) : link(os), b(link) {
    if (b.ResidentFind() != 1) fail("the resident is not found");
  }
  posix::HostLink link;
  binding::Binding b;
};

void patch(Client& c, Input& in) {
  const uint16_t offset = in.word();
  const size_t length = in.byte();
  for (size_t i = 0; i < length; ++i)
    c.b.segment().set_byte(static_cast<uint16_t>(offset + i), in.byte());
}

// Any register file at all, straight to the far call.
void raw_call(Client& c, Input& in) {
  binding::Registers regs;
  uint16_t* words[] = {&regs.ax, &regs.bx, &regs.cx, &regs.dx, &regs.si, &regs.di, &regs.bp,
                       &regs.sp, &regs.ds, &regs.es, &regs.ss, &regs.cs, &regs.ip, &regs.flags};
  for (uint16_t* w : words) *w = in.word();
  if (!c.link.far_call(regs)) fail("the resident went away");
}

// A call through the gate, as the programs make it.
void framed_call(Client& c, Input& in) {
  const uint8_t number = protocol::kNamedServices[in.byte() % kMeaningful].number;
  uint16_t words[protocol::kMaxArgumentWords];
  const size_t count = in.byte() % (protocol::kMaxArgumentWords + 1);
  for (size_t i = 0; i < count; ++i) words[i] = in.word();
  (void)c.b.call(number, std::span<const uint16_t>(words, count));
  if (c.b.resident_lost()) fail("the resident went away");
}

// The resident answers, and answers right.
void check_answers(Client& c) {
  const std::string_view expected = protocol::status_text(protocol::kFileNotFound);
  const uint16_t buffer = c.b.reserve(64);
  const uint16_t length = c.b.reserve(2);
  (void)binding::ErrorText(c.b, protocol::kFileNotFound, buffer, 64, length);
  if (c.b.resident_lost()) fail("the resident went away");
  if (std::memcmp(c.b.segment().at(buffer), expected.data(), expected.size()) != 0)
    fail("the resident answers wrong");
}

// A connection of its own: a hello made of the fuzzer's bytes, sent with
// up to three descriptors (the scratch directory), whatever comes back
// read, then closed. A stop is the one command it never gives.
void stray_connection(Input& in) {
  posix::wire::Hello hello;
  const uint8_t how = in.byte();
  if ((how & 1) != 0) hello.magic = in.word();
  if ((how & 2) != 0) hello.version = in.byte();
  hello.kind = (how & 4) != 0 ? posix::wire::Kind::kAdmin : posix::wire::Kind::kClient;
  const size_t command = in.byte() % sizeof hello.command;
  for (size_t i = 0; i < command; ++i) hello.command[i] = static_cast<char>(in.byte());
  if (std::string_view(hello.command).starts_with("stop")) hello.command[0] = 'x';
  const size_t directory = in.byte();
  for (size_t i = 0; i < directory; ++i) hello.directory[i] = static_cast<char>(in.byte());
  const size_t size = (how & 8) != 0 ? in.byte() % sizeof hello : sizeof hello;
  const int sock = posix::wire::connect_resident(*world->os, world->home + "/resident", 1000);
  if (sock < 0) fail("the resident takes no connection");
  int fds[3] = {world->os->scratch_fd(), world->os->scratch_fd(), world->os->scratch_fd()};
  const int fd_count = (how >> 4) % 4;
  (void)world->os->send_message(sock, &hello, size, fds, fd_count);
  char reply[64];
  (void)world->os->receive(sock, reply, sizeof reply, posix::Receive::kTake);
  (void)world->os->close(sock);
}

void clear_scratch() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(world->scratch, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (world == nullptr) start_resident();
  Input in(data, size);
  {
    // One client at a time: a second one calling the store while the first
    // holds it would wait for ever on this one thread. A client that leaves
    // (its files open, perhaps holding the store) comes back as a new
    // session, while the resident may still be ending the old one.
    auto c = std::make_unique<Client>(*world->os);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
      switch (in.byte() % 4) {
        case 0:
          patch(*c, in);
          break;
        case 1:
          raw_call(*c, in);
          break;
        case 2:
          framed_call(*c, in);
          break;
        default:
          if ((in.byte() & 1) != 0) {
            stray_connection(in);
            break;
          }
          c.reset();
          c = std::make_unique<Client>(*world->os);
          break;
      }
    }
  }
  // Every session of the input has gone; a new one is served at once.
  Client last(*world->os);
  check_answers(last);
  clear_scratch();
  return 0;
}
