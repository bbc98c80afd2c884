#include "halyard/posix/daemon.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "binding/posix/link/doorbell.h"
#include "binding/posix/link/resident_dir.h"
#include "binding/posix/link/wire.h"
#include "halyard/posix/start_options.h"
#include "halyard/posix/store_image.h"
#include "protocol/layout.h"

namespace halyard {
namespace {

namespace posix = host::posix;
namespace wire = host::posix::wire;
using posix::Os;
using posix::SysResult;

constexpr int kHandshakeTimeoutMs = 3000;
constexpr std::chrono::nanoseconds kFirstCallSpin = std::chrono::milliseconds(20);
// Admin connections beyond the sessions, so that `halyard stop` still gets
// through to a full resident.
constexpr uint32_t kAdminReserve = 8;
// When connections or threads run out, accepting pauses this long, twice
// as long each time it fails again.
constexpr int kFirstRestMs = 10;
constexpr int kLongestRestMs = 1000;
// Locks taken on a lock file that a stopping resident removed meanwhile.
constexpr int kLockTries = 8;
// Bytes on the wake pipe: a stop, or a session that has ended.
constexpr char kStopByte = 's';
constexpr char kEndedByte = 'e';

std::string because(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

class Server {
 public:
  Server(Os& os, const std::string& dir, const Options& options, const ServeSetup& setup)
      : os_(os),
        dir_(dir),
        setup_(setup),
        options_{options, setup.max_sessions},
        resident_(os, options) {}
  ~Server();

  std::string start();  // empty on success, else the reason
  void run();
  bool already_loaded() const { return already_loaded_; }
  void log(const std::string& line);

 private:
  struct Worker {
    Server* server = nullptr;
    int sock = -1;
    posix::Thread thread;
    std::atomic<bool> done{false};
  };
  static void* worker_main(void* argument);

  std::string open_directory();
  std::string make_parents();
  std::string take_lock();
  std::string make_pipes();
  std::string create_image();
  std::string listen_socket();
  std::string write_pid();
  bool woken_for_stop();
  void accept_one();
  void rest(const std::string& trouble);
  void refuse(int sock);
  void connection(int sock);
  void serve_client(int sock, const int (&fds)[wire::kClientDescriptors], int terminal);
  bool answer_admin(int sock, const wire::Hello& hello);
  std::string terminals_text();
  std::string status_text();
  void notify(char byte);
  void join_finished(bool all);
  void close_fd(int& fd);

  Os& os_;
  std::string dir_;
  ServeSetup setup_;
  StartOptions options_;  // as given, for a second start to compare
  Resident resident_;
  int dir_fd_ = -1;
  int lock_fd_ = -1;
  bool lock_held_ = false;
  int lock_tries_ = 0;
  int listen_fd_ = -1;
  int image_fd_ = -1;
  int wake_[2] = {-1, -1};      // to the main loop
  int shutdown_[2] = {-1, -1};  // readable once stopping: ends every sleep
  bool already_loaded_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<uint32_t> clients_{0};
  std::atomic<uint64_t> refused_{0};
  int rest_ms_ = 0;  // 0: accepting normally
  bool resting_ = false;
  std::mutex mutex_;  // workers_ and stop_waiters_
  std::list<Worker> workers_;
  // Admin connections that asked for the stop: closed last, so that the
  // asker learns the end of the resident from the end of its stream.
  std::vector<int> stop_waiters_;
};

Server::~Server() {
  stopping_.store(true);
  join_finished(true);
  close_fd(listen_fd_);
  close_fd(image_fd_);
  (void)os_.on_stop_signals(-1);
  for (int* pipe : {wake_, shutdown_}) {
    close_fd(pipe[0]);
    close_fd(pipe[1]);
  }
  // While the lock is held the files are ours, even those of a start that
  // failed half way; the lock goes last of all.
  if (lock_held_) {
    for (const char* name : {posix::kSocketName, posix::kPidName, posix::kLockName})
      (void)os_.unlink(dir_fd_, name);
  }
  close_fd(lock_fd_);
  close_fd(dir_fd_);
  for (int& fd : stop_waiters_) close_fd(fd);
}

void Server::close_fd(int& fd) {
  if (fd >= 0) (void)os_.close(fd);
  fd = -1;
}

void Server::log(const std::string& line) {
  if (!setup_.log) return;
  std::string text = "halyard: " + line + "\n";
  (void)os_.error_write(text.data(), text.size());
}

std::string Server::open_directory() {
  SysResult made = os_.make_directory(posix::kCurrentDir, dir_.c_str(), 0700);
  if (!made.ok() && made.error == ENOENT) {
    if (std::string missing = make_parents(); !missing.empty()) return missing;
    made = os_.make_directory(posix::kCurrentDir, dir_.c_str(), 0700);
  }
  if (!made.ok() && made.error != EEXIST) return because("cannot create " + dir_, made.error);
  if (posix::open_resident_directory(os_, dir_, dir_fd_) != posix::DirectoryCheck::kSafe)
    return dir_ + " " + posix::kUnsafeReason;
  if (setup_.leave_directory) {
    SysResult left = os_.change_directory("/");
    if (!left.ok()) return because("cannot leave the current directory", left.error);
  }
  return "";
}

// The directories missing on the way to dir_, made as private as it is.
std::string Server::make_parents() {
  for (size_t at = dir_.find('/', 1); at != std::string::npos; at = dir_.find('/', at + 1)) {
    const std::string parent = dir_.substr(0, at);
    SysResult made = os_.make_directory(posix::kCurrentDir, parent.c_str(), 0700);
    if (!made.ok() && made.error != EEXIST) return because("cannot create " + parent, made.error);
  }
  return "";
}

std::string Server::take_lock() {
  SysResult fd =
      os_.open(dir_fd_, posix::kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (!fd.ok()) return because("cannot open the lock file", fd.error);
  lock_fd_ = static_cast<int>(fd.value);
  SysResult locked = os_.lock(lock_fd_);
  if (!locked.ok()) {
    already_loaded_ = locked.error == EWOULDBLOCK;
    return already_loaded_ ? "already loaded" : because("cannot lock", locked.error);
  }
  // A resident that stops removes the lock file before it lets go of it:
  // a lock taken on the file it removed guards nothing, so a starter that
  // took one takes the lock again on the file that has the name now.
  posix::FileStatus held, named;
  if (!os_.fstat(lock_fd_, held).ok()) return because("cannot check the lock file", EIO);
  SysResult now = os_.stat(dir_fd_, posix::kLockName, named);
  if (!now.ok() || held.device != named.device || held.inode != named.inode) {
    close_fd(lock_fd_);
    if (++lock_tries_ > kLockTries) return because("cannot lock", EAGAIN);
    return take_lock();
  }
  lock_held_ = true;
  return "";
}

std::string Server::make_pipes() {
  if (!os_.pipe(wake_, true).ok() || !os_.pipe(shutdown_, true).ok() ||
      !os_.on_stop_signals(wake_[1]).ok())
    return "cannot install signal handlers";
  return "";
}

std::string Server::create_image() {
  SysResult fd = os_.shared_create(binding::kConventionalSize);
  if (!fd.ok()) return because("cannot create the memory image", fd.error);
  image_fd_ = static_cast<int>(fd.value);
  SysResult address = os_.map(image_fd_, binding::kConventionalSize, true);
  if (!address.ok()) return because("cannot map the memory image", address.error);
  write_memory_image(reinterpret_cast<uint8_t*>(address.value));
  os_.unmap(reinterpret_cast<void*>(address.value), binding::kConventionalSize);
  // Clients map it read-only; the seal makes sure nobody can write it.
  SysResult sealed = os_.seal_contents(image_fd_);
  if (!sealed.ok()) return because("cannot seal the memory image", sealed.error);
  return "";
}

std::string Server::listen_socket() {
  std::string path = posix::socket_path(dir_);
  // Left behind by a resident that died: we hold the lock, so it is stale.
  SysResult removed = os_.unlink(dir_fd_, posix::kSocketName);
  if (!removed.ok() && removed.error != ENOENT)
    return because("cannot remove the old socket", removed.error);
  SysResult sock = os_.socket_stream();
  if (!sock.ok()) return because("socket", sock.error);
  listen_fd_ = static_cast<int>(sock.value);
  SysResult step = os_.bind(listen_fd_, dir_fd_, posix::kSocketName);
  if (step.ok()) step = os_.change_mode(dir_fd_, posix::kSocketName, 0600);
  if (step.ok()) step = os_.listen(listen_fd_, 64);
  if (!step.ok()) return because("cannot listen on " + path, step.error);
  return "";
}

std::string Server::write_pid() {
  // Whatever is there is stale, a link included: a new file takes its place.
  SysResult removed = os_.unlink(dir_fd_, posix::kPidName);
  if (!removed.ok() && removed.error != ENOENT)
    return because("cannot write the pid file", removed.error);
  SysResult fd = os_.open(dir_fd_, posix::kPidName,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (!fd.ok()) return because("cannot write the pid file", fd.error);
  std::string pid = std::to_string(os_.process_id()) + "\n";
  SysResult written = os_.write(static_cast<int>(fd.value), pid.data(), pid.size());
  (void)os_.close(static_cast<int>(fd.value));
  if (!written.ok()) return because("cannot write the pid file", written.error);
  if (written.value != static_cast<int64_t>(pid.size()))
    return because("cannot write the pid file", ENOSPC);
  return "";
}

std::string Server::start() {
  for (auto step : {&Server::open_directory, &Server::take_lock, &Server::make_pipes,
                    &Server::create_image, &Server::listen_socket, &Server::write_pid}) {
    std::string failure = (this->*step)();
    if (!failure.empty()) return failure;
  }
  return "";
}

void Server::notify(char byte) {
  // A full pipe already holds a wake-up.
  (void)os_.write(wake_[1], &byte, 1);
}

bool Server::woken_for_stop() {
  bool stop = false;
  char bytes[64];
  for (;;) {
    SysResult n = os_.read(wake_[0], bytes, sizeof bytes);
    if (!n.ok() || n.value <= 0) break;
    for (int64_t i = 0; i < n.value; ++i) {
      if (bytes[i] == kStopByte) stop = true;
      // A session ended: its room is free again.
      if (bytes[i] == kEndedByte) resting_ = false;
    }
  }
  join_finished(false);
  return stop;
}

void Server::run() {
  while (!stopping_.load()) {
    struct pollfd fds[2] = {{wake_[0], POLLIN, 0}, {resting_ ? -1 : listen_fd_, POLLIN, 0}};
    SysResult n = os_.poll(fds, 2, resting_ ? rest_ms_ : -1);
    if (!n.ok()) {
      if (n.error != EINTR) rest(because("poll", n.error));
      continue;
    }
    if (n.value == 0) resting_ = false;  // rested: try again
    if (fds[0].revents != 0 && woken_for_stop()) break;
    if ((fds[1].revents & POLLIN) != 0) accept_one();
  }
  stopping_.store(true);
  (void)os_.write(shutdown_[1], &kStopByte, 1);
  close_fd(listen_fd_);
  (void)os_.unlink(dir_fd_, posix::kSocketName);
  (void)os_.unlink(dir_fd_, posix::kPidName);
  join_finished(true);
}

void Server::rest(const std::string& trouble) {
  if (rest_ms_ == 0) log(trouble + "; accepting again shortly");
  rest_ms_ = rest_ms_ == 0 ? kFirstRestMs : std::min(2 * rest_ms_, kLongestRestMs);
  resting_ = true;
}

void Server::refuse(int sock) {
  wire::Reply reply;
  reply.status = static_cast<uint32_t>(wire::Refusal::kBusy);
  (void)wire::send_message(os_, sock, &reply, sizeof reply, nullptr, 0);
  (void)os_.close(sock);
  uint64_t count = ++refused_;
  log("refused a client: " + std::to_string(setup_.max_sessions) +
      " sessions at once (refusals so far: " + std::to_string(count) + ")");
}

void Server::accept_one() {
  SysResult accepted = os_.accept(listen_fd_);
  if (!accepted.ok()) {
    // Out of descriptors or memory: pause, keep serving, take it later.
    if (accepted.error != EAGAIN && accepted.error != EWOULDBLOCK &&
        accepted.error != ECONNABORTED && accepted.error != EINTR)
      rest(because("cannot accept a connection", accepted.error));
    return;
  }
  int sock = static_cast<int>(accepted.value);
  if (!wire::peer_is_same_user(os_, sock) || !os_.set_timeouts(sock, kHandshakeTimeoutMs).ok()) {
    (void)os_.close(sock);
    return;
  }
  std::unique_lock<std::mutex> hold(mutex_);
  if (workers_.size() >= setup_.max_sessions + kAdminReserve) {
    hold.unlock();
    refuse(sock);
    return;
  }
  Worker& worker = workers_.emplace_back();
  worker.server = this;
  worker.sock = sock;
  SysResult started = os_.start_thread(worker.thread, &Server::worker_main, &worker);
  if (!started.ok()) {
    workers_.pop_back();
    hold.unlock();
    rest(because("cannot start a session", started.error));
    refuse(sock);
    return;
  }
  rest_ms_ = 0;
}

void* Server::worker_main(void* argument) {
  Worker& worker = *static_cast<Worker*>(argument);
  Server& server = *worker.server;
  server.connection(worker.sock);
  worker.done.store(true);
  server.notify(kEndedByte);
  return nullptr;
}

void Server::join_finished(bool all) {
  // Joined outside the lock: a session that is ending may still need it.
  std::list<Worker> finished;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      if (all || it->done.load()) finished.splice(finished.end(), workers_, it);
      it = next;
    }
  }
  for (Worker& worker : finished) os_.join_thread(worker.thread);
}

void Server::connection(int sock) {
  wire::Hello hello;
  int fds[wire::kClientDescriptors] = {-1, -1, -1};
  int count = 0;
  bool ok = wire::receive_message(os_, sock, &hello, sizeof hello, fds, wire::kClientDescriptors,
                                  count) &&
            hello.magic == wire::kMagic && hello.version == wire::kVersion;
  bool keep_open = false;
  if (ok && hello.kind == wire::Kind::kAdmin && count == 0) {
    keep_open = answer_admin(sock, hello);
  } else if (ok && hello.kind == wire::Kind::kClient && count == wire::kClientDescriptors) {
    if (clients_.fetch_add(1) < setup_.max_sessions) {
      serve_client(sock, fds, wire::terminal_of(hello));
      // The session owns the directory and the root now.
      fds[wire::kDirectoryFd] = fds[wire::kRootFd] = -1;
      --clients_;
    } else {
      --clients_;
      refuse(sock);
      sock = -1;
    }
  }
  for (int& fd : fds) close_fd(fd);
  if (!keep_open) close_fd(sock);
}

bool shared_memory_usable(Os& os, int fd) {
  posix::FileStatus status;
  if (!os.fstat(fd, status).ok() || status.size < static_cast<int64_t>(posix::kSharedSize))
    return false;
  // Unless it cannot shrink, the client could pull the pages from under us.
  SysResult fixed = os.size_is_fixed(fd);
  return fixed.ok() && fixed.value == 1;
}

bool is_directory(Os& os, int fd) {
  posix::FileStatus status;
  return os.fstat(fd, status).ok() && status.is_directory;
}

void Server::serve_client(int sock, const int (&fds)[wire::kClientDescriptors], int terminal) {
  const int shared_fd = fds[wire::kSegmentFd];
  const int cwd_fd = fds[wire::kDirectoryFd];
  const int root_fd = fds[wire::kRootFd];
  auto give_up = [&] {
    (void)os_.close(cwd_fd);
    (void)os_.close(root_fd);
  };
  if (!shared_memory_usable(os_, shared_fd) || !is_directory(os_, cwd_fd) ||
      !is_directory(os_, root_fd))
    return give_up();
  SysResult address = os_.map(shared_fd, posix::kSharedSize, true);
  if (!address.ok()) return give_up();
  auto* shared = reinterpret_cast<uint8_t*>(address.value);
  posix::ControlPage& page = *posix::control_page(shared);
  std::unique_ptr<Session> session = resident_.open_session(cwd_fd, root_fd, terminal);
  wire::Reply reply;
  reply.image_size = binding::kConventionalSize;
  if (wire::send_message(os_, sock, &reply, sizeof reply, &image_fd_, 1)) {
    auto keep_going = [this, sock] { return !stopping_.load() && wire::peer_connected(os_, sock); };
    auto sleep_deeply = [this, sock] { return wire::wait_for_ring(os_, sock, shutdown_[0]); };
    // The first call usually follows the handshake closely: be awake for it.
    auto spin = kFirstCallSpin;
    // A stop ends the session before its next call: the client is told.
    while (!stopping_.load() && posix::doorbell_wait(os_, page, keep_going, sleep_deeply, spin)) {
      spin = posix::kResidentSpin;
      binding::Registers regs = page.regs;
      resident_.dispatch(*session, regs, shared,
                         [this, sock] { return wire::peer_connected(os_, sock); });
      page.regs = regs;
      if (!posix::doorbell_reply(os_, page)) break;
    }
  }
  resident_.release(*session);
  posix::doorbell_hangup(os_, page);
  os_.unmap(shared, posix::kSharedSize);
}

std::string Server::status_text() {
  const StoreUse store = resident_.store_use();
  const LogUse logs = resident_.log_use();
  const Options& bounds = options_.resident;
  using std::to_string;
  return loaded_text(dir_, os_.process_id()) + "store " + to_string(store.used_bytes) + " of " +
         to_string(store.size) + " bytes, " + to_string(store.filled_slots) + " of " +
         to_string(protocol::kSlotCount) + " slots filled\n" + "clients " +
         to_string(clients_.load()) + " of at most " + to_string(setup_.max_sessions) + "\n" +
         "refused " + to_string(refused_.load()) + "\n" + "played " +
         to_string(logs.played_records) + " runs, " + to_string(logs.played_bytes) +
         " bytes (kept at most " + to_string(bounds.played_records) + " runs, " +
         to_string(bounds.played_bytes) + " bytes)\n" + "traced " + to_string(logs.trace_records) +
         " calls (kept at most " + to_string(bounds.trace_records) + ")\n" + terminals_text();
}

// The open `halyard shell`s, when there are any.
std::string Server::terminals_text() {
  const std::vector<int> pids = resident_.terminals();
  if (pids.empty()) return "";
  std::string text = "terminals " + std::to_string(pids.size()) + ": halyard shell, pid";
  for (int pid : pids) text += " " + std::to_string(pid);
  return text + "\n";
}

// True when the connection must stay open: a stop's asker waits for the end.
bool Server::answer_admin(int sock, const wire::Hello& hello) {
  std::string command(hello.command, strnlen(hello.command, sizeof hello.command));
  std::string text;
  bool stop = command == "stop";
  if (command == "ping" || stop) {
    text = "ok\n";
  } else if (command == "status") {
    text = status_text();
  } else if (command == "options") {
    text = start_options_line(options_) + "\n";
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
  } else if (StoreAfter asked;
             command.starts_with(kStoreAfterCommand) &&
             parse_store_after(command.substr(sizeof kStoreAfterCommand - 1), asked)) {
    // A terminal's wait for the store to change: answered when it does.
    text = resident_.store_image_after(
        asked.digest, [&] { return !stopping_.load() && wire::peer_connected(os_, sock); },
        asked.terminal);
  } else {
    text = "unknown command\n";
  }
  size_t done = 0;
  while (done < text.size()) {
    SysResult n = os_.send_message(sock, text.data() + done, text.size() - done, nullptr, 0);
    if (!n.ok() || n.value <= 0) break;
    done += static_cast<size_t>(n.value);
  }
  if (!stop) return false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_waiters_.push_back(sock);
  }
  notify(kStopByte);
  return true;
}

void report(Os& os, int ready_fd, const std::string& text) {
  if (ready_fd >= 0) (void)os.write(ready_fd, text.data(), text.size());
}

}  // namespace

std::string loaded_text(const std::string& dir, int pid) {
  return "Halyard is loaded in " + dir + " (pid " + std::to_string(pid) + ").\n";
}

ServeOutcome serve(Os& os, const std::string& dir, const Options& options,
                   const ServeSetup& setup) {
  Server server(os, dir, options, setup);
  std::string failure = server.start();
  if (!failure.empty()) {
    if (server.already_loaded()) {
      report(os, setup.ready_fd, "A");
      return kAlreadyLoaded;
    }
    report(os, setup.ready_fd, "E" + failure);
    server.log(failure);
    return kServeFailed;
  }
  server.log("loaded in " + dir + " (pid " + std::to_string(os.process_id()) + ")");
  report(os, setup.ready_fd, "R" + std::to_string(os.process_id()) + "\n");
  if (setup.ready_fd >= 0) (void)os.close(setup.ready_fd);
  server.run();
  server.log("unloaded from " + dir);
  return kServedAndStopped;
}

bool admin_request(Os& os, const std::string& dir, const std::string& command, std::string& answer,
                   bool enterable) {
  answer.clear();
  int sock = wire::connect_resident(os, dir, kHandshakeTimeoutMs, enterable);
  if (sock < 0) return false;
  wire::Hello hello;
  hello.kind = wire::Kind::kAdmin;
  std::strncpy(hello.command, command.c_str(), sizeof hello.command - 1);
  // Read on even when the hello could not go: a resident that refused us
  // may have closed before it arrived, its refusal waiting to be read.
  const bool sent = wire::send_message(os, sock, &hello, sizeof hello, nullptr, 0);
  bool ok = true;
  bool waiting_for_end = false;
  char buffer[4096];
  while (ok) {
    // The stop is acknowledged at once; its end may take as long as the
    // sessions still running need.
    if (command == "stop" && !waiting_for_end && answer == "ok\n") {
      waiting_for_end = true;
      ok = os.set_timeouts(sock, 0).ok();
      if (!ok) break;
    }
    SysResult n = os.receive(sock, buffer, sizeof buffer, posix::Receive::kWait);
    if (!n.ok() || n.value == 0) {
      ok = n.ok();
      break;
    }
    answer.append(buffer, static_cast<size_t>(n.value));
  }
  (void)os.close(sock);
  wire::Reply refusal;
  if (answer.size() == sizeof refusal) {
    std::memcpy(&refusal, answer.data(), sizeof refusal);
    if (refusal.magic == wire::kMagic &&
        refusal.status == static_cast<uint32_t>(wire::Refusal::kBusy)) {
      answer = kBusyAnswer;
      return false;
    }
  }
  return sent && ok;
}

}  // namespace halyard
