// The resident as a process: its private directory, the listening socket,
// one thread per connected client, and the admin commands. Every system
// call goes through the Os it is given, so that tests can fail any of them.
#pragma once

#include <cstdint>
#include <string>

#include "binding/posix/link/wire.h"
#include "halyard/posix/resident.h"
#include "host/posix/os.h"

namespace halyard {

enum ServeOutcome { kServedAndStopped = 0, kServeFailed = 1, kAlreadyLoaded = 3 };

// Sessions served at once unless --max-sessions says otherwise; a client
// beyond them waits for a place, in the order it came, up to
// --place-wait milliseconds, and is then refused: it reads the resident
// as not loaded.
constexpr uint32_t kDefaultMaxSessions = 256;
constexpr uint32_t kDefaultPlaceWaitMs = 10000;
constexpr uint32_t kLongestPlaceWaitMs = host::posix::wire::kLongestPlaceWaitMs;

struct ServeSetup {
  uint32_t max_sessions = kDefaultMaxSessions;
  uint32_t place_wait_ms = kDefaultPlaceWaitMs;
  // Once it answers calls it writes "R", its process id and a line end
  // here (when >= 0); on failure "E" and the reason, or "A" when a
  // resident is already loaded in dir.
  int ready_fd = -1;
  // One line on standard error at start and at stop, and one for each
  // trouble on the way.
  bool log = false;
  // Leave the starter's current directory once dir is open.
  bool leave_directory = false;
};

// Runs the resident in dir until it is stopped (admin "stop", SIGINT or
// SIGTERM). Returns once every session has ended, the files are removed
// and the lock is given up.
ServeOutcome serve(host::posix::Os& os, const std::string& dir, const Options& options,
                   const ServeSetup& setup);

// What `halyard start` and `status` say of a resident loaded in dir.
std::string loaded_text(const std::string& dir, int pid);

// Sends an admin command ("ping", "stop", "status", "options", "slots",
// "slots-json", "trace", "played") to the resident of dir; "options"
// answers the option words it was started with, in one line. False when
// none answers, with answer kBusyAnswer when a resident is there but
// refused the connection, serving all the connections it may. For "stop",
// returns once the resident has ended. `enterable`: a directory of this user
// that others may enter but not write is reached too (for a stop).
bool admin_request(host::posix::Os& os, const std::string& dir, const std::string& command,
                   std::string& answer, bool enterable = false);
inline constexpr char kBusyAnswer[] = "busy\n";

}  // namespace halyard
