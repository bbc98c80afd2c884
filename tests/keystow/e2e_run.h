// A case of the shared KEYSTOW table run by the POSIX programs: a fresh
// resident, the case's files in a directory of their own, one run, and
// what the resident shows afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/keystow/e2e_cases.h"
#include "tests/support/e2e.h"

namespace keystow_e2e {

struct PosixRun {
  e2e::RunResult run;
  std::string slots_json;         // halyard slots --json
  std::string trace;              // halyard trace
  std::vector<std::string> made;  // each of the case's made files, as written
};

inline std::vector<std::string> resident_options(const ResidentCase& c) {
  std::vector<std::string> options = {"--trace"};
  if (c.store_bytes != 0)
    options.insert(options.end(), {"--store-bytes", std::to_string(c.store_bytes)});
  if (!c.fail.empty()) options.insert(options.end(), {"--fail", c.fail});
  return options;
}

inline PosixRun run_on_posix(const ResidentCase& c) {
  e2e::PrivateResident resident(resident_options(c));
  e2e::TempDir work;
  for (const File& file : c.files) {
    std::filesystem::create_directories(std::filesystem::path(work.file(file.name)).parent_path());
    work.write(file.name, file.bytes);
  }
  std::vector<std::string> argv = {e2e::bin("keystow")};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  PosixRun r{resident.run(argv, {.cwd = work.path()}),
             resident.halyard({"slots", "--json"}).out,
             resident.halyard({"trace"}).out,
             {}};
  for (const File& file : c.made)
    r.made.push_back(work.exists(file.name) ? work.read(file.name) : "(absent)");
  return r;
}

}  // namespace keystow_e2e
