// KEYSTOW run in-process against the real resident: each run is a client
// of its own, with a session whose current directory is a private one.
#pragma once

#include <string>
#include <vector>

#include "halyard/resident.h"
#include "host/posix/fake_host.h"
#include "reports.h"
#include "tests/support/e2e.h"

namespace keystow::testing {

class ResidentSetup {
 public:
  explicit ResidentSetup(halyard::Options options = {.trace = true});

  // keystow::run as a fresh client; its console output is added to output().
  int run(const std::vector<std::string>& args);

  const e2e::TempDir& dir() const { return dir_; }
  const std::string& output() const { return console_.output(); }
  halyard::Resident& resident() { return resident_; }
  StoreReport store();
  std::vector<TraceLine> trace() { return parse_trace(resident_.trace_text()); }

 private:
  e2e::TempDir dir_;
  host::FakeHost console_;
  halyard::Resident resident_;
};

}  // namespace keystow::testing
