// The resident as a process: its private directory, the listening socket,
// one thread per connected client, and the admin commands.
#pragma once

#include <string>

#include "halyard/resident.h"

namespace halyard {

enum ServeOutcome { kServedAndStopped = 0, kServeFailed = 1, kAlreadyLoaded = 3 };

// Runs the resident in dir until it is stopped (admin "stop", SIGINT or
// SIGTERM). Once it answers calls it writes "R" to ready_fd (when >= 0);
// on failure it writes "E" and the reason. log: one line on standard error
// at start and at stop.
ServeOutcome serve(const std::string& dir, const Options& options, int ready_fd, bool log);

// Sends an admin command ("ping", "stop", "slots", "slots-json", "trace",
// "played") to the resident of dir. False when none answers.
bool admin_request(const std::string& dir, const std::string& command, std::string& answer);

}  // namespace halyard
