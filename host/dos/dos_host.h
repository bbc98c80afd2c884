// The programs' host on DOS: the console through handles 0 and 1, files
// through int 21h handles, memory blocks allocated by DOS outside the data
// segment. Freestanding, over static data only.
#pragma once

#include <array>

#include "host/dos/dos.h"
#include "host/host.h"

namespace host::dos_host {

// A DOS error code in the host's terms.
Error error_for_code(uint16_t code);

// The name of the file that replaces `name` until committed: its last part
// with the extension replaced by "$$$" ("WEEKLY.$$$" for "C:\X\WEEKLY.APT").
// False when it does not fit.
bool replacement_name(const char* name, std::array<char, 13>& out);

class DosHost : public Host {
 public:
  constexpr DosHost() = default;

  Result<size_t> console_write(const void* bytes, size_t count) override;
  Result<size_t> console_read(void* bytes, size_t count) override;
  int read_key() override;
  bool console_is_terminal() override;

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

 private:
  struct Replacement {
    File file = kNoFile;
    std::array<char, 13> name{};
  };
  static constexpr size_t kMaxReplacements = 4;

  Replacement* find_replacement(File file);

  std::array<Replacement, kMaxReplacements> replacements_{};
};

}  // namespace host::dos_host
