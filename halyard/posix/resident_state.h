// The inside of the POSIX resident, shared by its sessions and its views:
// the store and its lock, the logs, the core.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "halyard/core/options.h"
#include "halyard/machine/played.h"
#include "halyard/machine/terminal.h"
#include "halyard/posix/posix_files.h"
#include "halyard/posix/resident.h"
#include "halyard/posix/terminal_runs.h"
#include "protocol/services.h"

namespace halyard {

namespace detail {
struct SessionData {
  Resident* resident = nullptr;  // null once the resident is gone
  Client client;
};
}  // namespace detail

struct TraceEntry {
  uint16_t number;
  uint8_t count;
  std::array<uint16_t, protocol::kMaxArgumentWords> args;
};

struct PlayedEntry {
  int slot;
  std::vector<uint8_t> body;
  machine::PlayedKind kind = machine::PlayedKind::kMacroRun;
};

inline std::vector<uint8_t> body_of(const MacroStore& store, int slot) {
  std::vector<uint8_t> body(store.slot(slot).length);
  store.read_body(slot, 0, body);
  return body;
}

// The trace and the played log, each keeping its most recent records.
class Logs final : public ServiceLog, public machine::RunLog {
 public:
  explicit Logs(const Options& options) : options_(options) {}

  void record_call(uint16_t number, std::span<const uint16_t> args) override {
    TraceEntry entry{number, static_cast<uint8_t>(args.size()), {}};
    std::copy(args.begin(), args.end(), entry.args.begin());
    trace.push_back(entry);
    while (trace.size() > options_.trace_records) trace.pop_front();
  }

  void record_run(int slot, const MacroStore& store) override {
    keep({slot, body_of(store, slot)});
  }
  void record_hot_key_run(int slot, const MacroStore& store) override {
    keep({slot, body_of(store, slot), machine::PlayedKind::kHotKey});
  }
  void record_dropped_run(int slot) override { keep({slot, {}, machine::PlayedKind::kDropped}); }

  void keep(PlayedEntry entry) {
    played.push_back(std::move(entry));
    played_bytes_ += played.back().body.size();
    while (!played.empty() &&
           (played.size() > options_.played_records || played_bytes_ > options_.played_bytes)) {
      played_bytes_ -= played.front().body.size();
      played.pop_front();
    }
  }

  size_t played_bytes() const { return played_bytes_; }

  std::deque<TraceEntry> trace;
  std::deque<PlayedEntry> played;

 private:
  const Options& options_;
  size_t played_bytes_ = 0;
};

class MutexBooks final : public BooksLock {
 public:
  void lock() override { mutex.lock(); }
  void unlock() override { mutex.unlock(); }
  std::mutex mutex;
};

struct Resident::State {
  State(host::posix::Os& os, Options o)
      : options(std::move(o)),
        live_bytes(store_room(options.store_bytes)),
        saved_bytes(store_room(options.store_bytes)),
        live_arena(live_bytes),
        saved_arena(saved_bytes),
        store(live_arena),
        saved(saved_arena),
        files(os),
        logs(options),
        core(CoreParts{store, &saved, files, logs, options.fails, options.trace, &books, &runs}) {}

  Options options;
  // The store, its holder and the played log; held by the calls that use
  // the store, never across file I/O.
  std::mutex mutex;
  // The trace and the --fail counts; held for a moment by every call
  // when there are any.
  MutexBooks books;
  std::condition_variable store_free;
  int waiting = 0;  // calls asleep until the store is free
  std::vector<uint8_t> live_bytes;
  std::vector<uint8_t> saved_bytes;
  BufferArena live_arena;
  BufferArena saved_arena;
  MacroStore store;
  MacroStore saved;
  PosixFiles files;
  Logs logs;
  TerminalRuns runs;
  ResidentCore core;
  std::set<detail::SessionData*> sessions;
  // Calls that set a slot: a load of the same file changes the count.
  uint32_t store_changes = 0;
  std::multiset<int> terminals;  // waiting in store_image_after

  void wake_waiters() {
    if (waiting > 0 && !core.store_held()) store_free.notify_all();
  }
  void release(detail::SessionData& session) {
    core.release(session.client);
    sessions.erase(&session);
    wake_waiters();
  }
};

}  // namespace halyard
