// KEYSTOW run in-process against the real resident: each run is a client
// of its own, with a session whose current directory is a private one.
#pragma once

#include <string>
#include <vector>

#include "halyard/posix/resident.h"
#include "host/posix/fake_host.h"
#include "reports.h"
#include "tests/support/resident_link.h"

namespace keystow::testing {

class ResidentSetup {
 public:
  explicit ResidentSetup(halyard::Options options = {.trace = true});

  // keystow::run as a fresh client; its console output is added to output().
  int run(const std::vector<std::string>& args);

  const support::TempDir& dir() const { return local_.dir(); }
  const std::string& output() const { return console_.output(); }
  halyard::Resident& resident() { return local_.resident(); }
  StoreReport store();
  std::vector<TraceLine> trace() { return parse_trace(resident().trace_text()); }

 private:
  support::LocalResident local_;
  host::FakeHost console_;
};

}  // namespace keystow::testing
