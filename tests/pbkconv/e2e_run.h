// A case of the shared PBKCONV table run by the POSIX programs: a fresh
// resident, the case's files in a directory of their own, one run.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/pbkconv/e2e_cases.h"
#include "tests/support/e2e.h"

namespace pbkconv_e2e {

struct PosixRun {
  e2e::RunResult run;
  std::map<std::string, std::string> files;  // the directory afterwards, by name
};

// The bytes of the case's own file of that name.
inline std::string input_bytes(const ResidentCase& c, const std::string& name) {
  for (const File& file : c.files)
    if (file.name == name) return file.bytes;
  return "(none)";
}

inline PosixRun run_on_posix(const ResidentCase& c) {
  std::vector<std::string> options;
  if (!c.fail.empty()) options = {"--fail", c.fail};
  e2e::PrivateResident resident(options);
  e2e::TempDir dir;
  for (const File& file : c.files) dir.write(file.name, file.bytes);
  std::vector<std::string> argv = {e2e::bin("pbkconv")};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  PosixRun r{resident.run(argv, {.input = c.input, .cwd = dir.path()}), {}};
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    r.files[name] = dir.read(name);
  }
  return r;
}

}  // namespace pbkconv_e2e
