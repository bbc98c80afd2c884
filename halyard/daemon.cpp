#include "halyard/daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "binding/doorbell.h"
#include "binding/resident_dir.h"
#include "binding/wire.h"

namespace halyard {
namespace {

namespace wire = binding::wire;

constexpr int kHandshakeTimeoutMs = 3000;
constexpr std::chrono::nanoseconds kFirstCallSpin = std::chrono::milliseconds(20);
int stop_pipe[2] = {-1, -1};

void on_stop_signal(int) {
  char c = 's';
  // Nothing to do if the pipe is full: a stop is already pending.
  ssize_t ignored = ::write(stop_pipe[1], &c, 1);
  (void)ignored;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void report(int ready_fd, const std::string& text) {
  if (ready_fd < 0) return;
  ssize_t ignored = ::write(ready_fd, text.data(), text.size());
  (void)ignored;
}

class Server {
 public:
  Server(const std::string& dir, const Options& options)
      : dir_(dir), resident_(host::posix::system_os(), options) {}
  ~Server();

  std::string start();  // empty on success, else the reason
  void run();
  bool already_loaded() const { return already_loaded_; }

 private:
  std::string prepare_directory();
  std::string take_lock();
  std::string listen_socket();
  std::string create_image();
  void accept_one();
  void connection(int sock);
  void serve_client(int sock, int shared_fd, int cwd_fd);
  void answer_admin(int sock, const wire::Hello& hello);
  void join_finished(bool all);
  void remove_files();

  std::string dir_;
  Resident resident_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int image_fd_ = -1;
  bool already_loaded_ = false;
  std::atomic<bool> stopping_{false};
  std::mutex threads_mutex_;
  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::list<Worker> workers_;
};

Server::~Server() {
  stopping_.store(true);
  join_finished(true);
  close_fd(listen_fd_);
  close_fd(image_fd_);
  close_fd(lock_fd_);
}

std::string Server::prepare_directory() {
  if (::mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + dir_ + ": " + std::strerror(errno);
  if (binding::check_resident_directory(dir_) != binding::DirectoryCheck::kSafe)
    return dir_ + " is not safe: it must be a directory of yours that only you can enter";
  return "";
}

std::string Server::take_lock() {
  lock_fd_ = ::open(binding::lock_path(dir_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return "cannot open the lock file: " + std::string(std::strerror(errno));
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    already_loaded_ = errno == EWOULDBLOCK;
    return already_loaded_ ? "already loaded" : "cannot lock: " + std::string(std::strerror(errno));
  }
  return "";
}

std::string Server::listen_socket() {
  std::string path = binding::socket_path(dir_);
  struct sockaddr_un address {};
  if (path.size() >= sizeof address.sun_path) return "the directory name is too long";
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Left behind by a resident that died: we hold the lock, so it is stale.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return "cannot remove the old socket: " + std::string(std::strerror(errno));
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return "socket: " + std::string(std::strerror(errno));
  if (::bind(listen_fd_, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(listen_fd_, 64) != 0)
    return "cannot listen on " + path + ": " + std::strerror(errno);
  return "";
}

std::string Server::create_image() {
  host::posix::Os& host = host::posix::system_os();
  host::posix::SysResult fd = host.shared_create(binding::kConventionalSize);
  if (!fd.ok()) return "cannot create the memory image: " + std::string(std::strerror(fd.error));
  image_fd_ = static_cast<int>(fd.value);
  host::posix::SysResult address = host.map(image_fd_, binding::kConventionalSize, true);
  if (!address.ok())
    return "cannot map the memory image: " + std::string(std::strerror(address.error));
  write_memory_image(reinterpret_cast<uint8_t*>(address.value));
  host.unmap(reinterpret_cast<void*>(address.value), binding::kConventionalSize);
#if defined(__linux__) && defined(F_ADD_SEALS)
  // Clients map it read-only; the seal makes sure nobody can write it.
  if (::fcntl(image_fd_, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return "cannot seal the memory image: " + std::string(std::strerror(errno));
#endif
  return "";
}

std::string Server::start() {
  for (auto step : {&Server::prepare_directory, &Server::take_lock, &Server::create_image,
                    &Server::listen_socket}) {
    std::string failure = (this->*step)();
    if (!failure.empty()) return failure;
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  int fd = ::open(binding::pid_path(dir_).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
    if (fd >= 0) ::close(fd);
    return "cannot write the pid file: " + std::string(std::strerror(errno));
  }
  ::close(fd);
  return "";
}

void Server::remove_files() {
  ::unlink(binding::socket_path(dir_).c_str());
  ::unlink(binding::pid_path(dir_).c_str());
  ::unlink(binding::lock_path(dir_).c_str());
}

void Server::join_finished(bool all) {
  std::lock_guard<std::mutex> lock(threads_mutex_);
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (all || it->done.load()) {
      if (it->thread.joinable()) it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::run() {
  while (!stopping_.load()) {
    struct pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
    int n = ::poll(fds, 2, 1000);
    join_finished(false);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    if (fds[1].revents != 0) break;
    if (fds[0].revents & POLLIN) accept_one();
  }
  stopping_.store(true);
  close_fd(listen_fd_);
  remove_files();
  join_finished(true);
}

void Server::accept_one() {
  int sock = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (sock < 0) return;
  if (!wire::peer_is_same_user(sock) || !wire::set_timeouts(sock, kHandshakeTimeoutMs)) {
    ::close(sock);
    return;
  }
  std::lock_guard<std::mutex> lock(threads_mutex_);
  Worker& worker = workers_.emplace_back();
  worker.thread = std::thread([this, sock, &worker] {
    connection(sock);
    worker.done.store(true);
  });
}

void Server::connection(int sock) {
  wire::Hello hello;
  int fds[2] = {-1, -1};
  int count = 0;
  bool ok = wire::receive_message(sock, &hello, sizeof hello, fds, 2, count) &&
            hello.magic == wire::kMagic && hello.version == wire::kVersion;
  if (ok && hello.kind == wire::Kind::kAdmin && count == 0) {
    answer_admin(sock, hello);
  } else if (ok && hello.kind == wire::Kind::kClient && count == 2) {
    serve_client(sock, fds[0], fds[1]);
    fds[1] = -1;  // the session owns the directory now
  }
  close_fd(fds[0]);
  close_fd(fds[1]);
  ::close(sock);
}

bool shared_memory_usable(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(binding::kSharedSize)) return false;
#if defined(__linux__) && defined(F_GET_SEALS)
  // Unless it cannot shrink, the client could pull the pages from under us.
  int seals = ::fcntl(fd, F_GET_SEALS);
  if (seals < 0 || (seals & F_SEAL_SHRINK) == 0) return false;
#endif
  return true;
}

void Server::serve_client(int sock, int shared_fd, int cwd_fd) {
  struct stat st;
  if (!shared_memory_usable(shared_fd) || ::fstat(cwd_fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    ::close(cwd_fd);
    return;
  }
  void* address =
      ::mmap(nullptr, binding::kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED, shared_fd, 0);
  if (address == MAP_FAILED) {
    ::close(cwd_fd);
    return;
  }
  auto* shared = static_cast<uint8_t*>(address);
  binding::ControlPage& page = *binding::control_page(shared);
  std::unique_ptr<Session> session = resident_.open_session(cwd_fd);
  wire::Reply reply;
  reply.image_size = binding::kConventionalSize;
  if (wire::send_message(sock, &reply, sizeof reply, &image_fd_, 1)) {
    auto keep_going = [this, sock] { return !stopping_.load() && wire::peer_connected(sock); };
    // The first call usually follows the handshake closely: be awake for it.
    auto spin = kFirstCallSpin;
    while (binding::doorbell_wait(page, keep_going, spin)) {
      spin = binding::kResidentSpin;
      binding::Registers regs = page.regs;
      resident_.dispatch(*session, regs, shared);
      page.regs = regs;
      if (!binding::doorbell_reply(page)) break;
    }
  }
  resident_.release(*session);
  binding::doorbell_hangup(page);
  ::munmap(address, binding::kSharedSize);
}

void Server::answer_admin(int sock, const wire::Hello& hello) {
  std::string command(hello.command, strnlen(hello.command, sizeof hello.command));
  std::string text;
  if (command == "ping") {
    text = "ok\n";
  } else if (command == "slots") {
    text = resident_.slots_text();
  } else if (command == "slots-all") {
    text = resident_.slots_text(SlotsShown::kAll);
  } else if (command == "slots-json") {
    text = resident_.slots_json();
  } else if (command == "trace") {
    text = resident_.trace_text();
  } else if (command == "played") {
    text = resident_.played_text();
  } else if (command == "played-hex") {
    text = resident_.played_text(BodyForm::kHex);
  } else if (command == "stop") {
    text = "ok\n";
    on_stop_signal(0);
  } else {
    text = "unknown command\n";
  }
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::send(sock, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

bool install_stop_handlers() {
  if (stop_pipe[0] < 0 && ::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  return ::sigaction(SIGINT, &action, nullptr) == 0 &&
         ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
}

}  // namespace

ServeOutcome serve(const std::string& dir, const Options& options, int ready_fd, bool log) {
  if (!install_stop_handlers()) {
    report(ready_fd, "Ecannot install signal handlers");
    return kServeFailed;
  }
  Server server(dir, options);
  std::string failure = server.start();
  if (!failure.empty()) {
    if (server.already_loaded()) {
      report(ready_fd, "A");
      return kAlreadyLoaded;
    }
    report(ready_fd, "E" + failure);
    if (log) std::fprintf(stderr, "halyard: %s\n", failure.c_str());
    return kServeFailed;
  }
  if (log) std::fprintf(stderr, "halyard: loaded in %s (pid %d)\n", dir.c_str(), ::getpid());
  report(ready_fd, "R");
  if (ready_fd >= 0) ::close(ready_fd);
  server.run();
  if (log) std::fprintf(stderr, "halyard: unloaded from %s\n", dir.c_str());
  return kServedAndStopped;
}

bool admin_request(const std::string& dir, const std::string& command, std::string& answer) {
  int sock = wire::connect_resident(dir, kHandshakeTimeoutMs);
  if (sock < 0) return false;
  wire::Hello hello;
  hello.kind = wire::Kind::kAdmin;
  std::strncpy(hello.command, command.c_str(), sizeof hello.command - 1);
  bool ok = wire::send_message(sock, &hello, sizeof hello, nullptr, 0);
  answer.clear();
  char buffer[4096];
  while (ok) {
    ssize_t n = ::recv(sock, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(sock);
  return ok;
}

}  // namespace halyard
