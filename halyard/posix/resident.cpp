/*
 * Lets many client threads share one store, its logs and the set of sessions under a single mutex,
 * while service calls that do not use the store run without it. A session enters the set when it
 * is opened and is let go through release, called directly, by its own destructor or by the
 * resident's. Store calls that must wait and terminals waiting for a new image sleep on the same
 * condition variable, and a shared count of sleepers tells wake_waiters whether there is anyone to
 * notify.
 */
#include "halyard/posix/resident.h"

#include <chrono>

#include "halyard/posix/resident_state.h"
#include "halyard/posix/store_image.h"
#include "protocol/status.h"

namespace halyard {
namespace {

// How often a call that waits for the store looks whether its client has gone.
constexpr std::chrono::milliseconds kWaiterCheck{100};

using detail::SessionData;

}  // namespace

Session::Session(std::unique_ptr<detail::SessionData> data) : data_(std::move(data)) {}

Session::~Session() {
  // A null resident means that the resident was destroyed first and has already released this
  // session.
  if (data_ && data_->resident != nullptr) data_->resident->release(*this);
}

Resident::Resident(host::posix::Os& host, Options options)
    : state_(std::make_unique<State>(host, std::move(options))) {}

Resident::~Resident() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  while (!state_->sessions.empty()) {
    SessionData* session = *state_->sessions.begin();
    state_->release(*session);
    // The Session object may still exist; with this pointer cleared, its destructor does not call
    // into a destroyed resident.
    session->resident = nullptr;
  }
}

std::unique_ptr<Session> Resident::open_session(int directory_fd, int root_fd,
                                                const std::string& directory, int terminal) {
  auto data = std::make_unique<SessionData>();
  data->resident = this;
  std::lock_guard<std::mutex> lock(state_->mutex);
  data->client = state_->core.open_client();
  state_->runs.bind(data->client.number, terminal);
  state_->files.add_client(data->client.number, directory_fd, root_fd, directory);
  // The set holds a bare pointer, which stays valid below: moving data hands over ownership but
  // leaves the SessionData where it is.
  state_->sessions.insert(data.get());
  return std::make_unique<Session>(std::move(data));
}

void Resident::dispatch(Session& session, binding::Registers& regs, uint8_t* segment,
                        const std::function<bool()>& alive, const uint8_t* arguments) {
  MappedSegment client_segment(segment, binding::kClientDataSegment);
  Client& client = session.data().client;
  if (!uses_store(regs.bx)) {
    // Files, key codes, error texts: beside every other client's calls.
    state_->core.dispatch(client, regs, client_segment, arguments);
    return;
  }
  std::unique_lock<std::mutex> lock(state_->mutex);
  const uint16_t service = regs.bx;
  // Counted before the loop, so a call that sleeps and tries again still adds one.
  if (service == protocol::kMacroSetDescription || service == protocol::kMacroSetBody)
    ++state_->store_changes;
  while (state_->core.dispatch(client, regs, client_segment, arguments) == Outcome::kWait) {
    ++state_->waiting;
    // Woken when the store is free, and now and then to see whether the
    // client is still there: one that went away gives up its place and,
    // once the daemon sees its hangup, its files.
    if (alive)
      state_->store_free.wait_for(lock, kWaiterCheck);
    else
      state_->store_free.wait(lock);
    --state_->waiting;
    // Asked after each sleep and before the next try, so a departed client does not get the store.
    // It runs with the mutex held and must not call a Resident method that locks it.
    if (alive && !alive()) {
      regs.ax = protocol::kNoSuchService;
      regs.bx = 0;
      break;
    }
  }
  state_->wake_waiters();
}

void Resident::wake_waiters() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->waiting > 0) state_->store_free.notify_all();
}

// Terminals asleep in store_image_after are counted too, as they raise the same counter.
int Resident::waiting_for_store() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->waiting;
}

void Resident::record_hot_key_run(int slot) {
  if (!MacroStore::is_slot(slot)) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->logs.record_hot_key_run(slot, state_->store);
}

void Resident::record_dropped_run(int slot) {
  if (!MacroStore::is_slot(slot)) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->logs.record_dropped_run(slot);
}

void Resident::release(Session& session) {
  SessionData& data = session.data();
  if (data.client.released) return;
  // Closing writes what is pending: its files go first, outside the store's
  // lock, and the core's release finds none left.
  state_->files.release(data.client.number);
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->release(data);
}

std::string Resident::store_image_after(const std::string& known,
                                        const std::function<bool()>& alive, int terminal) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->terminals.insert(terminal);
  std::string image;
  for (;;) {
    // Runs are handed over first, even while a client holds the store.
    if (state_->runs.waiting_for(terminal)) {
      image = kRunsAnswer + state_->runs.take(terminal);
      break;
    }
    if (!state_->core.store_held()) {
      image = store_image(state_->store, state_->store_changes);
      // The digest is taken before kStoreAnswer is put in front, so known must be the digest of
      // the image without that prefix.
      if (image_digest(image) != known) {
        image.insert(0, kStoreAnswer);
        break;
      }
    }
    ++state_->waiting;
    state_->store_free.wait_for(lock, kWaiterCheck);
    --state_->waiting;
    // Unlike in dispatch, alive must not be empty here.
    if (!alive()) {
      image.clear();
      break;
    }
  }
  state_->terminals.erase(state_->terminals.find(terminal));
  return image;
}

std::vector<int> Resident::terminals() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return {state_->terminals.begin(), state_->terminals.end()};
}

}  // namespace halyard
