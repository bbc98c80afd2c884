// The POSIX stand-in resident: the core over a POSIX file backend and a
// store in the process's memory, made safe for many client threads. The
// calls that use the store take its lock one at a time; a call that has to
// wait for the store's holder sleeps here until the holder leaves or
// departs. File calls, key codes and error texts take no lock of the store
// and wait for no other client. Also the records that `halyard` shows
// (slots, trace, played log), in the views of halyard/core/views.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "binding/registers.h"
#include "halyard/core/core.h"
#include "halyard/core/views.h"
#include "halyard/posix/memory_image.h"
#include "halyard/posix/resident_options.h"
#include "host/posix/os.h"

namespace halyard {

// How much of the store is in use: bytes of bodies of the room there is,
// and the slots that hold anything but what a new slot holds.
struct StoreUse {
  uint32_t used_bytes = 0;
  uint32_t size = 0;
  int filled_slots = 0;
};

// What the logs keep now.
struct LogUse {
  size_t trace_records = 0;
  size_t played_records = 0;
  size_t played_bytes = 0;
};

// One connected client.
class Session;
namespace detail {
struct SessionData;
}

class Resident {
 public:
  Resident(host::posix::Os& host, Options options);
  ~Resident();
  Resident(const Resident&) = delete;
  Resident& operator=(const Resident&) = delete;

  // A session for a client whose current directory is directory_fd and
  // whose root is root_fd (owned by the session from now on), either of
  // them host::posix::kCurrentDir for the resident's own; directory is the
  // client's name for its directory from its root, "" when it has none;
  // terminal is the `halyard shell` the client runs in (0: none), which its
  // MacroRuns go to.
  std::unique_ptr<Session> open_session(int directory_fd, int root_fd = host::posix::kCurrentDir,
                                        const std::string& directory = "", int terminal = 0);
  // One service call, as ResidentCore::dispatch answers it; segment is the
  // client's protocol::kSegmentSize-byte data segment. A file name holding
  // a NUL byte, which no host name can, is answered with 2. A call of a
  // store service waits while another session holds the store. A session's
  // calls come one at a time; other sessions' calls may come at once.
  // While it waits, alive (when given) tells whether the client is still
  // there: one that went away is not given the store, and its call answers
  // 1, so the next waiter is not held up by it. arguments: as
  // ResidentCore::dispatch takes them.
  void dispatch(Session& session, binding::Registers& regs, uint8_t* segment,
                const std::function<bool()>& alive = {}, const uint8_t* arguments = nullptr);
  // Store calls asleep until the store is free.
  int waiting_for_store();
  // Wakes them to see at once whether their clients are still there.
  void wake_waiters();
  // Releases everything that a departed client held (ResidentCore::release)
  // and its directory. Called once per session; a later call does nothing,
  // and later service calls of the session answer 1. Must not run while
  // the same session is inside dispatch.
  void release(Session& session);

  // What `halyard slots`, `slots --json`, `trace` and `played` print.
  // slots_text is a macro file that compiles back to the same store. The
  // store is shown as its holder found it: never half a load.
  std::string slots_text(SlotsShown shown = SlotsShown::kFilled);
  std::string slots_json();
  std::string trace_text();
  std::string played_text(BodyForm form = BodyForm::kNotation);
  // Records of runs that a terminal's macro machine starts or drops, in the
  // played log beside MacroRun's.
  void record_hot_key_run(int slot);
  void record_dropped_run(int slot);
  // For a terminal: the MacroRuns of its clients, when there are any
  // (kRunsAnswer and TerminalRuns::take's lines), else the store's image
  // (kStoreAnswer and store_image.h) once no client holds it and its
  // digest differs from known; empty once alive() turns false.
  // terminal: the process id of the terminal that waits, listed by
  // terminals() meanwhile.
  std::string store_image_after(const std::string& known, const std::function<bool()>& alive,
                                int terminal);
  // The terminals waiting to hear of the store's next change, by process id.
  std::vector<int> terminals();
  // What `halyard status` shows.
  StoreUse store_use();
  LogUse log_use();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Created by Resident::open_session. A session destroyed without release is
// released then; sessions should not outlive their resident, and one that
// does is released by the resident's destructor.
class Session {
 public:
  explicit Session(std::unique_ptr<detail::SessionData> data);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  detail::SessionData& data() { return *data_; }

 private:
  std::unique_ptr<detail::SessionData> data_;
};

}  // namespace halyard
