// The resident core's MacroRun and store changes, handed to a machine.
#pragma once

#include "halyard/core/core.h"
#include "halyard/machine/machine.h"

namespace machine {

class CoreLink final : public halyard::RunRequests {
 public:
  explicit CoreLink(Machine& machine) : machine_(machine) {}

  void run_requested(int slot, uint32_t client) override { machine_.request_run(slot, client); }
  void client_ended(uint32_t client) override { machine_.client_ended(client); }
  void store_changing() override { machine_.store_changing(); }

 private:
  Machine& machine_;
};

}  // namespace machine
