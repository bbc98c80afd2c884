// The resident's core, the same on every platform: the dispatcher over a
// client's register file and data segment, the macro store, the key codes
// and error texts, and the file services over a platform's file backend.
// It never waits: a call that has to wait for the store is answered kWait
// before it has any effect, to be made again once the holder has left. A
// platform that serves clients at once runs the calls that use the store
// one at a time (uses_store), lets every other call run beside them, and
// gives a lock for what all calls share (BooksLock).
#pragma once

#include <cstdint>
#include <span>

#include "binding/registers.h"
#include "halyard/core/client_segment.h"
#include "halyard/core/file_backend.h"
#include "halyard/core/macro_store.h"
#include "protocol/services.h"

namespace halyard {

// --fail NAME:N:STATUS: the nth call of the service answers status.
struct FailRule {
  uint16_t service = 0;
  uint32_t nth = 0;
  uint16_t status = 0;
  uint32_t calls = 0;  // of the service so far; counted by the core
};

// Where the records of calls and runs go.
class ServiceLog {
 public:
  // Every call when tracing: its number and the argument words it carried.
  virtual void record_call(uint16_t number, std::span<const uint16_t> args) = 0;
  // Every MacroRun of a slot; the body is read from the store.
  virtual void record_run(int slot, const MacroStore& store) = 0;

 protected:
  ~ServiceLog() = default;
};

// Where MacroRun and the store's changes reach the macro machine, on a
// platform that runs macros.
class RunRequests {
 public:
  // A client's MacroRun of a valid slot, after its record.
  virtual void run_requested(int slot, uint32_t client) = 0;
  // The client has departed.
  virtual void client_ended(uint32_t client) = 0;
  // Before the store's first change of a load (or its roll-back): no run
  // may read a body that changes under it.
  virtual void store_changing() = 0;

 protected:
  ~RunRequests() = default;
};

// What every call shares, whatever it serves: the trace and the --fail
// counts. The core holds this lock for that bookkeeping and nothing else,
// and only when there is a trace or a rule to keep.
class BooksLock {
 public:
  virtual void lock() = 0;
  virtual void unlock() = 0;

 protected:
  ~BooksLock() = default;
};

// True for the services that use the macro store or its holder. The others
// (files, key codes, error texts) touch neither; a client's files are
// touched by its own calls only, and the backend keeps its table safe.
// Asked twice of every call, so it stays inline.
constexpr bool uses_store(uint16_t number) {
  switch (number) {
    case protocol::kClientEnter:
    case protocol::kClientLeave:
    case protocol::kMacroGetDescription:
    case protocol::kMacroSetDescription:
    case protocol::kMacroSetBody:
    case protocol::kMacroRun:
      return true;
    default:
      return false;
  }
}

// One connected client, owned by the platform.
struct Client {
  uint32_t number = 0;  // never 0 for an opened client
  bool released = false;
};

enum class Outcome : uint8_t { kAnswered, kWait };

// Room for the roll-back copy where it is kept only while a holder holds
// the store, as large as the store's bodies at its ClientEnter.
class RollBackRoom {
 public:
  // False: there is no room, and this holder's changes are kept whatever
  // becomes of it.
  virtual bool reserve(uint32_t bytes) = 0;
  virtual void give_back() = 0;

 protected:
  ~RollBackRoom() = default;
};

struct CoreParts {
  MacroStore& store;
  // What the store held at the holder's ClientEnter, for the roll-back of
  // a holder that departs without ClientLeave; null keeps no copy.
  MacroStore* saved = nullptr;
  FileBackend& files;
  ServiceLog& log;
  std::span<FailRule> fails = {};
  bool trace = false;
  // Null where calls never meet, as on DOS.
  BooksLock* books = nullptr;
  // Null where no macro runs.
  RunRequests* runs = nullptr;
  // Null where the copy has its room for good.
  RollBackRoom* room = nullptr;
};

namespace detail {
struct CoreState {
  MacroStore& store;
  MacroStore* saved;
  FileBackend& files;
  ServiceLog& log;
  std::span<FailRule> fails;
  bool trace;
  BooksLock* books;
  RunRequests* runs;
  RollBackRoom* room;
  uint32_t holder = 0;  // the client with exclusive use of the store
  bool copied = false;  // `saved` holds the store of the holder's ClientEnter
  uint32_t next_client = 0;
};
}  // namespace detail

class ResidentCore {
 public:
  explicit ResidentCore(const CoreParts& parts);

  Client open_client();
  // One service call. regs holds the client's registers at the dispatcher's
  // entry (BX the service number, the frame at SS:SP); on kAnswered AX and
  // BX are set to the answer. Safe against any register and segment
  // contents: a frame, pointer or length that leaves the segment, or a far
  // pointer into another segment, is answered with 9; a number without a
  // service with 1. A released client's calls answer 1. arguments, when
  // given, holds the words at SS:SP + 8 as they lie there, copied by the
  // client where the resident reads them faster than the segment.
  Outcome dispatch(Client& client, binding::Registers& regs, ClientSegment& segment,
                   const uint8_t* arguments = nullptr);
  // Frees everything that a departed client held: its open files, and its
  // exclusive use of the store, which returns to what it held at that
  // client's ClientEnter. A second release does nothing.
  void release(Client& client);

  bool store_held() const { return state_.holder != 0; }
  const MacroStore& store() const { return state_.store; }
  // What views show: while a holder holds the store and its copy was kept,
  // the store as the holder found it, never half a load; else the store.
  bool shows_copy() const { return state_.holder != 0 && state_.copied; }
  const MacroStore& shown_store() const { return shows_copy() ? *state_.saved : state_.store; }

 private:
  detail::CoreState state_;
};

}  // namespace halyard
