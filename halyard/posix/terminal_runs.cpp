#include "halyard/posix/terminal_runs.h"

namespace halyard {

void TerminalRuns::bind(uint32_t client, int terminal) {
  if (terminal > 0) terminal_of_[client] = terminal;
}

void TerminalRuns::run_requested(int slot, uint32_t client) {
  const auto it = terminal_of_.find(client);
  if (it == terminal_of_.end()) return;
  events_[it->second] += "run " + std::to_string(slot) + " " + std::to_string(client) + "\n";
}

void TerminalRuns::client_ended(uint32_t client) {
  const auto it = terminal_of_.find(client);
  if (it == terminal_of_.end()) return;
  events_[it->second] += "ended " + std::to_string(client) + "\n";
  terminal_of_.erase(it);
}

bool TerminalRuns::waiting_for(int terminal) const {
  const auto it = events_.find(terminal);
  return it != events_.end() && !it->second.empty();
}

std::string TerminalRuns::take(int terminal) {
  std::string events;
  if (const auto it = events_.find(terminal); it != events_.end()) {
    events = std::move(it->second);
    events_.erase(it);
  }
  return events;
}

}  // namespace halyard
