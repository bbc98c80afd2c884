// MacroRuns of clients started inside a `halyard shell`, kept for that
// terminal until it takes them: each run with its client, and the end of
// each such client, in order. Runs of other clients are recorded only.
// Called with the store's lock held.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "halyard/core/core.h"

namespace halyard {

class TerminalRuns final : public RunRequests {
 public:
  // The client was started inside terminal (0: none).
  void bind(uint32_t client, int terminal);

  void run_requested(int slot, uint32_t client) override;
  void client_ended(uint32_t client) override;
  // A terminal hears of the store's change by the store itself.
  void store_changing() override {}

  bool waiting_for(int terminal) const;
  // What waits for the terminal, as lines "run SLOT CLIENT" and
  // "ended CLIENT"; it waits no more.
  std::string take(int terminal);

 private:
  std::map<uint32_t, int> terminal_of_;
  std::map<int, std::string> events_;
};

}  // namespace halyard
