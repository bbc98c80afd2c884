// The programs' host on a POSIX system, over the system calls of an Os, so
// that a FakeOs under it can fail any one of them.
#pragma once

#include <map>
#include <string>

#include "host/host.h"
#include "host/posix/os.h"

namespace host::posix {

// The errno of a failed call in the host's terms.
Error error_for_errno(int error);

class PosixHost : public Host {
 public:
  explicit PosixHost(FileOs& os) : os_(os) {}

  Result<size_t> console_write(const void* bytes, size_t count) override;
  Result<size_t> console_read(void* bytes, size_t count) override;
  int read_key() override;
  bool console_is_terminal() override { return os_.console_is_terminal(); }

  Result<File> open(const char* name, Open mode) override;
  Result<size_t> read(File file, void* bytes, size_t count) override;
  Result<size_t> write(File file, const void* bytes, size_t count) override;
  Result<int64_t> seek(File file, int64_t offset, Origin origin) override;
  Status close(File file) override;
  Status remove(const char* name) override;
  Result<FileInfo> info(const char* name) override;
  Result<FileInfo> info(File file) override;

  Result<File> create_replacement(const char* name) override;
  Status commit_replacement(File file, const char* name) override;
  void discard_replacement(File file, const char* name) override;

  Result<Block> allocate(uint32_t size) override;
  void release(Block block) override;
  void block_get(Block block, uint32_t offset, void* bytes, size_t count) override;
  void block_put(Block block, uint32_t offset, const void* bytes, size_t count) override;
  Result<size_t> read_block(File file, Block block, uint32_t offset, uint32_t count) override;
  Result<size_t> write_block(File file, Block block, uint32_t offset, uint32_t count) override;

  FileOs& os() { return os_; }

 private:
  FileOs& os_;
  // Open replacement files and the temporary names they were made under.
  std::map<File, std::string> replacements_;
};

}  // namespace host::posix
