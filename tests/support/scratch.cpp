/*
 * Gives each test a directory of its own and, with WorkingDirectory, makes it the current one.
 */
#include "tests/support/scratch.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace support {

TempDir::TempDir(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken the owner's permissions away, which would block the removal. Errors are
  // ignored because a destructor should not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& contents) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + name);
}

// A file that cannot be opened reads as an empty string.
std::string TempDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool TempDir::exists(const std::string& name) const {
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  struct stat st;
  return lstat(file(name).c_str(), &st) == 0;
}

void TempDir::remove(const std::string& name) const {
  if (unlink(file(name).c_str()) != 0 && errno != ENOENT)
    throw std::runtime_error("cannot remove " + name);
}

WorkingDirectory::WorkingDirectory() : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir_.path());
}

// Goes back before dir_ is destroyed, so the process is not left in a removed directory.
WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace support
