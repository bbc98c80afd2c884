#include "halyard/posix/daemon.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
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
// Commands of `halyard` served at once beside the sessions; a stop needs
// none of them.
constexpr uint32_t kAdminReserve = 8;
// Connections that have not said their hello yet: at most this many are
// held, each for at most kHelloDeadlineMs. When they are all held, the
// oldest gives its place to a new one once it has had kHelloGraceMs.
constexpr size_t kHelloRoom = 32;
constexpr int64_t kHelloDeadlineMs = 1000;
constexpr int64_t kHelloGraceMs = 100;
// Descriptors a session may need: its socket, directory and root, and the
// files its client has open; and those the resident keeps for itself.
// Sessions beyond what the limit on descriptors leaves room for wait, as
// beyond --max-sessions; a connection is taken only while there would be
// room for it to become a session, and until then waits to be accepted.
constexpr int64_t kSessionDescriptors = 6;
constexpr int64_t kOwnDescriptors = 16;
// A waiting client whose descriptors could not be taken is asked again no
// sooner than this.
constexpr int64_t kRetryMs = 10;
// When connections or threads run out, accepting pauses this long, twice
// as long each time it fails again.
constexpr int kFirstRestMs = 10;
constexpr int kLongestRestMs = 1000;
// Locks taken on a lock file that a stopping resident removed meanwhile.
constexpr int kLockTries = 8;
// Bytes on the wake pipe: a stop, or a session that has ended.
constexpr char kStopByte = 's';
constexpr char kEndedByte = 'e';
constexpr int64_t kNsPerMs = 1000000;

std::string because(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

class Server {
 public:
  Server(Os& os, const std::string& dir, const Options& options, const ServeSetup& setup)
      : os_(os),
        dir_(dir),
        setup_(setup),
        options_{options, setup.max_sessions, setup.place_wait_ms},
        resident_(os, options) {}
  ~Server();

  std::string start();  // empty on success, else the reason
  void run();
  bool already_loaded() const { return already_loaded_; }
  void log(const std::string& line);

 private:
  struct Worker {
    Server* server = nullptr;
    int sock = -1;  // closed once the thread is joined
    bool admin = false;
    // What the hello said: the command, or the client's directory.
    std::string said;
    // A client's `halyard shell`, from its hello (0: none).
    int terminal = 0;
    int fds[wire::kClientDescriptors] = {-1, -1, -1};  // the session's from its start
    posix::Thread thread;
    std::atomic<bool> done{false};
    // The session's control page while it is mapped: the main loop ends
    // its wait through it once the client has hung up.
    std::mutex page_mutex;
    posix::ControlPage* page = nullptr;
    bool hung_up = false;  // main loop only
  };
  // A connection that has not said its hello yet.
  struct Pending {
    int sock;
    int64_t since_ns;
  };
  // A client that waits for a place; asked once there is one.
  struct Waiter {
    int sock;
    int64_t until_ns;       // when its wait ends unasked
    int64_t not_before_ns;  // when it may be asked
    int64_t asked_ns = 0;   // 0: not asked yet
  };
  static void* worker_main(void* argument);

  std::string open_directory();
  std::string make_parents();
  std::string take_lock();
  std::string make_pipes();
  std::string create_image();
  std::string listen_socket();
  std::string write_pid();
  std::string count_sessions();
  bool woken_for_stop();
  bool accepting(int64_t now);
  int64_t descriptors_in_use() const;
  int poll_timeout(int64_t now) const;
  void accept_one(int64_t now);
  void take_hello(int sock, int64_t now, int64_t until_ns, bool asked = false);
  bool line_waits(int64_t now) const;
  bool start_worker(int sock, bool admin, const wire::Hello& hello,
                    const int (&fds)[wire::kClientDescriptors]);
  void hold(int sock, int64_t now, int64_t until_ns, bool trouble);
  void ask_waiters(int64_t now);
  void expire(int64_t now);
  void pass_hangup(Worker& worker);
  void rest(const std::string& trouble);
  void refuse(int sock);
  void serve_client(Worker& worker);
  bool answer_admin(int sock, const std::string& command);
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
  uint32_t sessions_ = 0;  // served at once: the cap, or fewer
  int64_t descriptor_limit_ = INT64_MAX;
  std::atomic<uint32_t> clients_{0};  // sessions running
  std::atomic<uint32_t> admins_{0};   // commands being answered
  std::atomic<uint64_t> refused_{0};
  int rest_ms_ = 0;  // 0: accepting normally
  bool resting_ = false;
  int64_t rest_until_ns_ = 0;
  // The main loop's own: connections before their hello, waiting clients
  // in the order they came, and how many of those were asked.
  std::vector<Pending> pending_;
  std::deque<Waiter> waiters_;
  uint32_t asked_ = 0;
  std::mutex mutex_;  // workers_ and stop_waiters_
  std::list<Worker> workers_;
  // Admin connections that asked for the stop: closed last, so that the
  // asker learns the end of the resident from the end of its stream.
  std::vector<int> stop_waiters_;
};

Server::~Server() {
  stopping_.store(true);
  join_finished(true);
  for (Pending& p : pending_) close_fd(p.sock);
  for (Waiter& w : waiters_) close_fd(w.sock);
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
  for (auto step :
       {&Server::open_directory, &Server::take_lock, &Server::make_pipes, &Server::create_image,
        &Server::listen_socket, &Server::write_pid, &Server::count_sessions}) {
    std::string failure = (this->*step)();
    if (!failure.empty()) return failure;
  }
  return "";
}

std::string Server::count_sessions() {
  sessions_ = setup_.max_sessions;
  SysResult limit = os_.raise_descriptor_limit();
  if (!limit.ok()) return "";
  descriptor_limit_ = limit.value;
  const int64_t room = std::max<int64_t>(1, (limit.value - kOwnDescriptors) / kSessionDescriptors);
  if (room >= sessions_) return "";
  sessions_ = static_cast<uint32_t>(room);
  log("descriptors for " + std::to_string(room) + " sessions at once; more clients wait");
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
  std::vector<struct pollfd> fds;
  std::vector<Worker*> watched;
  while (!stopping_.load()) {
    const int64_t now = os_.monotonic_ns();
    // The wake pipe, the listening socket, the connections before their
    // hello, the waiting clients, and every session's socket, whose hangup
    // ends the session at once.
    fds.clear();
    watched.clear();
    fds.push_back({wake_[0], POLLIN, 0});
    fds.push_back({accepting(now) ? listen_fd_ : -1, POLLIN, 0});
    for (const Pending& p : pending_) fds.push_back({p.sock, POLLIN, 0});
    for (const Waiter& w : waiters_) fds.push_back({w.sock, POLLIN, 0});
    for (Worker& worker : workers_) {
      if (worker.admin || worker.hung_up || worker.done.load()) continue;
      fds.push_back({worker.sock, 0, 0});
      watched.push_back(&worker);
    }
    SysResult n = os_.poll(fds.data(), static_cast<int>(fds.size()), poll_timeout(now));
    if (!n.ok()) {
      if (n.error != EINTR) rest(because("poll", n.error));
      continue;
    }
    const int64_t then = os_.monotonic_ns();
    size_t at = 2;
    // Before the wake pipe is read: reading it joins ended sessions, and
    // their workers go with them.
    for (size_t i = 0; i < watched.size(); ++i)
      if (fds[at + pending_.size() + waiters_.size() + i].revents != 0) pass_hangup(*watched[i]);
    if (fds[0].revents != 0 && woken_for_stop()) break;
    // Hellos first, then the waiters that spoke (a hello asked for, or a
    // hangup), each list rebuilt from what is left.
    std::vector<Pending> pending;
    pending.swap(pending_);
    std::vector<int> ready;
    for (const Pending& p : pending) {
      if (fds[at++].revents != 0)
        ready.push_back(p.sock);
      else
        pending_.push_back(p);
    }
    std::deque<Waiter> waiters;
    waiters.swap(waiters_);
    std::vector<Waiter> spoke;
    for (Waiter& w : waiters) {
      if (fds[at++].revents != 0)
        spoke.push_back(w);
      else
        waiters_.push_back(w);
    }
    for (int sock : ready) take_hello(sock, then, then + setup_.place_wait_ms * kNsPerMs);
    // A waiter that speaks unasked has hung up, or breaks the protocol:
    // either way it is let go, and nothing more is sent to it.
    for (Waiter& w : spoke) {
      if (w.asked_ns == 0) {
        close_fd(w.sock);
        continue;
      }
      --asked_;
      take_hello(w.sock, then, w.until_ns, true);
    }
    expire(then);
    ask_waiters(then);
    if ((fds[1].revents & POLLIN) != 0) accept_one(then);
  }
  stopping_.store(true);
  (void)os_.write(shutdown_[1], &kStopByte, 1);
  close_fd(listen_fd_);
  (void)os_.unlink(dir_fd_, posix::kSocketName);
  (void)os_.unlink(dir_fd_, posix::kPidName);
  join_finished(true);
}

int64_t Server::descriptors_in_use() const {
  return kOwnDescriptors + kSessionDescriptors * (clients_.load() + asked_) + admins_.load() +
         static_cast<int64_t>(pending_.size() + waiters_.size());
}

bool Server::accepting(int64_t now) {
  if (resting_ && now >= rest_until_ns_) resting_ = false;
  if (resting_) return false;
  // Woken again when a session ends.
  if (descriptors_in_use() + kSessionDescriptors > descriptor_limit_) return false;
  // All the places for hellos are held: the oldest may give its place up
  // once it has had its grace, not before.
  return pending_.size() < kHelloRoom ||
         now - pending_.front().since_ns >= kHelloGraceMs * kNsPerMs;
}

int Server::poll_timeout(int64_t now) const {
  int64_t next = INT64_MAX;
  if (resting_) next = rest_until_ns_;
  if (!pending_.empty()) {
    next = std::min(next, pending_.front().since_ns + kHelloDeadlineMs * kNsPerMs);
    if (pending_.size() >= kHelloRoom)
      next = std::min(next, pending_.front().since_ns + kHelloGraceMs * kNsPerMs);
  }
  for (const Waiter& w : waiters_) {
    next = std::min(next, w.asked_ns != 0 ? w.asked_ns + kHelloDeadlineMs * kNsPerMs : w.until_ns);
    if (w.asked_ns == 0 && w.not_before_ns > now) next = std::min(next, w.not_before_ns);
  }
  if (next == INT64_MAX) return -1;
  // Rounded up, so that a wake-up never comes before the time it is for.
  return static_cast<int>(std::clamp<int64_t>((next - now + kNsPerMs - 1) / kNsPerMs, 0, 60000));
}

void Server::rest(const std::string& trouble) {
  if (rest_ms_ == 0) log(trouble + "; accepting again shortly");
  rest_ms_ = rest_ms_ == 0 ? kFirstRestMs : std::min(2 * rest_ms_, kLongestRestMs);
  resting_ = true;
  rest_until_ns_ = os_.monotonic_ns() + rest_ms_ * kNsPerMs;
}

void Server::refuse(int sock) {
  wire::Reply reply;
  reply.status = static_cast<uint32_t>(wire::Refusal::kBusy);
  (void)wire::send_message(os_, sock, &reply, sizeof reply, nullptr, 0);
  (void)os_.close(sock);
  uint64_t count = ++refused_;
  log("refused a client: no place for it within " + std::to_string(setup_.place_wait_ms) +
      " ms (refusals so far: " + std::to_string(count) + ")");
}

void Server::accept_one(int64_t now) {
  SysResult accepted = os_.accept(listen_fd_);
  if (!accepted.ok()) {
    // Out of descriptors or memory: pause, keep serving, take it later.
    if (accepted.error != EAGAIN && accepted.error != EWOULDBLOCK &&
        accepted.error != ECONNABORTED && accepted.error != EINTR)
      rest(because("cannot accept a connection", accepted.error));
    return;
  }
  rest_ms_ = 0;
  int sock = static_cast<int>(accepted.value);
  if (!wire::peer_is_same_user(os_, sock) || !os_.set_timeouts(sock, kHandshakeTimeoutMs).ok()) {
    (void)os_.close(sock);
    return;
  }
  if (pending_.size() >= kHelloRoom) {
    close_fd(pending_.front().sock);
    pending_.erase(pending_.begin());
  }
  // The hello mostly comes with the connection.
  struct pollfd p {
    sock, POLLIN, 0
  };
  SysResult ready = os_.poll(&p, 1, 0);
  if (ready.ok() && ready.value == 1)
    take_hello(sock, now, now + setup_.place_wait_ms * kNsPerMs);
  else
    pending_.push_back({sock, now});
}

// The connection's hello, read once it has come: a command is answered, a
// client is served or held until there is a place for it.
void Server::take_hello(int sock, int64_t now, int64_t until_ns, bool asked) {
  wire::Hello hello;
  int fds[wire::kClientDescriptors] = {-1, -1, -1};
  int count = 0;
  SysResult got =
      os_.receive_message(sock, &hello, sizeof hello, fds, wire::kClientDescriptors, count);
  // Descriptors come only with a client's hello: cut off, they tell of a
  // resident short of descriptors, and the client waits as for a place.
  if (!got.ok() && got.error == EMSGSIZE) return hold(sock, now, until_ns, true);
  const bool ok = got.ok() && got.value == static_cast<int64_t>(sizeof hello) &&
                  hello.magic == wire::kMagic && hello.version == wire::kVersion;
  const bool admin = ok && hello.kind == wire::Kind::kAdmin && count == 0;
  const bool client = ok && hello.kind == wire::Kind::kClient && count == wire::kClientDescriptors;
  if (admin && strncmp(hello.command, "stop", sizeof hello.command) == 0) {
    // Answered here, so that no number of other connections keeps it out.
    if (!answer_admin(sock, "stop")) (void)os_.close(sock);
    return;
  }
  // A client that was not asked goes behind those already waiting.
  const bool room = admin ? admins_.load() < kAdminReserve
                          : clients_.load() + asked_ < sessions_ && (asked || !line_waits(now));
  const bool started = (admin || client) && room && start_worker(sock, admin, hello, fds);
  if (started) return;
  for (int& fd : fds) close_fd(fd);
  // A client that found room but no thread tries again shortly.
  if (client) return hold(sock, now, until_ns, room);
  if (admin)
    refuse(sock);
  else
    (void)os_.close(sock);
}

bool Server::start_worker(int sock, bool admin, const wire::Hello& hello,
                          const int (&fds)[wire::kClientDescriptors]) {
  std::unique_lock<std::mutex> hold_workers(mutex_);
  Worker& worker = workers_.emplace_back();
  worker.server = this;
  worker.sock = sock;
  worker.admin = admin;
  worker.said =
      admin ? std::string(hello.command, strnlen(hello.command, sizeof hello.command))
            : std::string(hello.directory, strnlen(hello.directory, sizeof hello.directory));
  worker.terminal = admin ? 0 : wire::terminal_of(hello);
  std::copy(std::begin(fds), std::end(fds), worker.fds);
  (admin ? admins_ : clients_)++;
  SysResult started = os_.start_thread(worker.thread, &Server::worker_main, &worker);
  if (started.ok()) return true;
  (admin ? admins_ : clients_)--;
  workers_.pop_back();
  hold_workers.unlock();
  rest(because("cannot start a session", started.error));
  return false;
}

// True while a waiter could be asked now.
bool Server::line_waits(int64_t now) const {
  return std::any_of(waiters_.begin(), waiters_.end(),
                     [now](const Waiter& w) { return w.asked_ns == 0 && w.not_before_ns <= now; });
}

// Tells the client to wait and keeps it in line. One held for a trouble of
// the resident's own (no descriptors, no thread) keeps the front, and is
// asked again only after a rest.
void Server::hold(int sock, int64_t now, int64_t until_ns, bool trouble) {
  const int64_t left_ms = std::max<int64_t>(0, (until_ns - now) / kNsPerMs);
  wire::Reply reply;
  reply.status = static_cast<uint32_t>(wire::Refusal::kWait);
  reply.wait_ms = static_cast<uint32_t>(left_ms);
  if (left_ms == 0) return refuse(sock);
  if (!wire::send_message(os_, sock, &reply, sizeof reply, nullptr, 0)) {
    (void)os_.close(sock);
    return;
  }
  Waiter waiter{sock, until_ns, trouble ? now + kRetryMs * kNsPerMs : now};
  if (trouble)
    waiters_.push_front(waiter);
  else
    waiters_.push_back(waiter);
}

void Server::ask_waiters(int64_t now) {
  for (Waiter& w : waiters_) {
    if (clients_.load() + asked_ >= sessions_) return;
    if (w.asked_ns != 0 || w.not_before_ns > now) continue;
    wire::Reply reply;
    reply.status = static_cast<uint32_t>(wire::Refusal::kAgain);
    // One that cannot be told is dropped when it expires or hangs up.
    if (!wire::send_message(os_, w.sock, &reply, sizeof reply, nullptr, 0)) continue;
    w.asked_ns = now;
    ++asked_;
  }
}

void Server::expire(int64_t now) {
  std::erase_if(pending_, [&](Pending& p) {
    if (now - p.since_ns < kHelloDeadlineMs * kNsPerMs) return false;
    close_fd(p.sock);
    return true;
  });
  std::erase_if(waiters_, [&](Waiter& w) {
    if (w.asked_ns != 0) {
      // Asked, and silent since: its place goes to the next.
      if (now - w.asked_ns < kHelloDeadlineMs * kNsPerMs) return false;
      --asked_;
      close_fd(w.sock);
      return true;
    }
    if (now < w.until_ns) return false;
    refuse(w.sock);
    return true;
  });
}

void Server::pass_hangup(Worker& worker) {
  worker.hung_up = true;
  {
    std::lock_guard<std::mutex> hold_page(worker.page_mutex);
    if (worker.page != nullptr) posix::doorbell_hangup(os_, *worker.page);
  }
  // A call of the departed client that waits for the store gives up now.
  resident_.wake_waiters();
}

void* Server::worker_main(void* argument) {
  Worker& worker = *static_cast<Worker*>(argument);
  Server& server = *worker.server;
  if (worker.admin) {
    // A stop is answered by the main loop; what else there is closes here.
    (void)server.answer_admin(worker.sock, worker.said);
    --server.admins_;
  } else {
    server.serve_client(worker);
    --server.clients_;
  }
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
  for (Worker& worker : finished) {
    os_.join_thread(worker.thread);
    close_fd(worker.sock);
  }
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

void Server::serve_client(Worker& worker) {
  const int sock = worker.sock;
  const int shared_fd = worker.fds[wire::kSegmentFd];
  const int cwd_fd = worker.fds[wire::kDirectoryFd];
  const int root_fd = worker.fds[wire::kRootFd];
  auto give_up = [&] {
    for (int& fd : worker.fds) close_fd(fd);
  };
  if (!shared_memory_usable(os_, shared_fd) || !is_directory(os_, cwd_fd) ||
      !is_directory(os_, root_fd))
    return give_up();
  SysResult address = os_.map(shared_fd, posix::kSharedSize, true);
  close_fd(worker.fds[wire::kSegmentFd]);
  if (!address.ok()) return give_up();
  auto* shared = reinterpret_cast<uint8_t*>(address.value);
  posix::ControlPage& page = *posix::control_page(shared);
  // The session owns the directory and the root from now on.
  std::unique_ptr<Session> session =
      resident_.open_session(cwd_fd, root_fd, worker.said, worker.terminal);
  worker.fds[wire::kDirectoryFd] = worker.fds[wire::kRootFd] = -1;
  {
    std::lock_guard<std::mutex> hold_page(worker.page_mutex);
    worker.page = &page;
  }
  wire::Reply reply;
  reply.image_size = binding::kConventionalSize;
  if (wire::send_message(os_, sock, &reply, sizeof reply, &image_fd_, 1)) {
    auto keep_going = [this, sock] { return !stopping_.load() && wire::peer_connected(os_, sock); };
    auto sleep_deeply = [this, sock] { return wire::wait_for_ring(os_, sock, shutdown_[0]); };
    // Spinning only once calls come: a new session sleeps until its first.
    auto spin = std::chrono::nanoseconds(0);
    const std::function<bool()> alive = [this, sock] { return wire::peer_connected(os_, sock); };
    // A stop ends the session before its next call: the client is told.
    while (!stopping_.load() && posix::doorbell_wait(os_, page, keep_going, sleep_deeply, spin)) {
      spin = posix::kResidentSpin;
      binding::Registers regs = page.regs;
      uint8_t words[2 * protocol::kMaxArgumentWords];
      resident_.dispatch(*session, regs, shared, alive, posix::copied_frame(page, regs, words));
      page.regs = regs;
      if (!posix::doorbell_reply(os_, page)) break;
    }
  }
  resident_.release(*session);
  posix::doorbell_hangup(os_, page);
  {
    std::lock_guard<std::mutex> hold_page(worker.page_mutex);
    worker.page = nullptr;
  }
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
         to_string(clients_.load()) + " of at most " + to_string(sessions_) + "\n" + "refused " +
         to_string(refused_.load()) + "\n" + "played " + to_string(logs.played_records) +
         " runs, " + to_string(logs.played_bytes) + " bytes (kept at most " +
         to_string(bounds.played_records) + " runs, " + to_string(bounds.played_bytes) +
         " bytes)\n" + "traced " + to_string(logs.trace_records) + " calls (kept at most " +
         to_string(bounds.trace_records) + ")\n" + terminals_text();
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
bool Server::answer_admin(int sock, const std::string& command) {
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
  } else if (int slot = 0; command.starts_with(kPlayedHotCommand) &&
                           parse_played_slot(command.substr(sizeof kPlayedHotCommand - 1), slot)) {
    resident_.record_hot_key_run(slot);
    text = "ok\n";
  } else if (command.starts_with(kPlayedDroppedCommand) &&
             parse_played_slot(command.substr(sizeof kPlayedDroppedCommand - 1), slot)) {
    resident_.record_dropped_run(slot);
    text = "ok\n";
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
