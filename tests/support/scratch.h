// Scratch directories for tests, fuzzers and benchmarks: each one fresh and
// private (mode 0700), and removed with its contents at the end.
#pragma once

#include <string>
#include <string_view>

namespace support {

class TempDir {
 public:
  // Made in the system's temporary directory, its name starting with prefix.
  explicit TempDir(std::string_view prefix = "halyard-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& contents) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Removes a file of the directory; a missing one is no error.
  void remove(const std::string& name) const;

 private:
  std::string path_;
};

// A fresh directory made the process's current one for a test's lifetime;
// the previous one comes back at the end.
class WorkingDirectory {
 public:
  WorkingDirectory();
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::string previous_;
};

}  // namespace support
