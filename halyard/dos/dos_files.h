// The resident's file backend on DOS: files opened through int 21h while a
// client's call runs, so that each DOS handle belongs to that client's PSP
// and names resolve as DOS resolves them for it. A file's buffer lives in
// the client's handle block, beside its identification; the table of open
// files stays in the resident, where no client can scribble on it.
#pragma once

#include <array>
#include <cstdint>

#include "halyard/core/file_backend.h"
#include "halyard/dos/quick_read.h"
#include "host/dos/dos.h"
#include "protocol/failure.h"
#include "protocol/layout.h"

namespace halyard::dos_resident {

// The handle block: a tag, the file's serial and its DOS handle, then the
// buffer to the block's end.
inline constexpr uint16_t kBlockSerialAt = 4;
inline constexpr uint16_t kBlockHandleAt = 8;
inline constexpr uint16_t kBlockBufferAt = 18;
inline constexpr uint16_t kBlockBufferSize = protocol::kHandleBlockSize - kBlockBufferAt;
static_assert(kBlockSerialAt == HALYARD_QUICK_SERIAL_AT &&
              kBlockBufferAt == HALYARD_QUICK_BUFFER_AT &&
              protocol::kHandleBlockSize == HALYARD_QUICK_BLOCK_SIZE);

// A DOS error code as the client's status word.
uint16_t status_for_dos_code(uint16_t code, protocol::Direction direction);

// Runs the DOS calls of the file work. The critical-error handler that
// answers "fail" is put in place before the first of them and taken away
// when the client's call ends.
class FileWork {
 public:
  dos::Regs call(dos::Regs regs);
  // Each call starts afresh: a caller that DOS ended in the middle of one
  // never reached its finish. Inline, since every call passes both.
  void begin() {
    installed_ = false;
    dos::forget_critical_error_handler();
  }
  void finish() {
    if (installed_) put_back();
  }

 private:
  void put_back();

  bool installed_ = false;
};

// The state that the entry's fast path shares is the FileState part.
class DosFile final : public BackendFile, public FileState {
 public:
  uint16_t read(ClientSegment& segment, uint16_t offset, uint16_t count, uint16_t& done) override;
  uint16_t write(const ClientSegment& segment, uint16_t offset, uint16_t count) override;
  uint16_t seek(uint16_t origin, int32_t offset) override;
  uint16_t tell(uint32_t& position) override;
  uint16_t close();

 private:
  friend class DosFiles;

  uint16_t flush();
  uint16_t transfer(uint8_t function, uint16_t offset, uint16_t count, uint16_t& done);
  uint16_t drop_read_ahead();
  uint16_t move(uint16_t function, int32_t distance, uint32_t* position);
  uint16_t buffer() const { return static_cast<uint16_t>(block + kBlockBufferAt); }
  uint16_t read_ahead() const { return static_cast<uint16_t>(end - begin); }

  FileWork* work = nullptr;
  uint16_t handle = 0;
  bool writable = false;
};

class DosFiles final : public FileBackend {
 public:
  static constexpr size_t kMaxOpen = 16;

  explicit DosFiles(FileWork& work) : work_(work) {}

  uint16_t open(uint32_t client, ClientSegment& segment, Opening how, uint16_t block, uint16_t name,
                uint16_t length) override;
  BackendFile* find(uint32_t client, const ClientSegment& segment, uint16_t block) override;
  uint16_t close(uint32_t client, const ClientSegment& segment, uint16_t block) override;
  uint16_t remove(uint32_t client, const ClientSegment& segment, uint16_t name,
                  uint16_t length) override;
  // DOS closed the departed client's handles when it ended; what it left
  // unwritten in its buffers went with its memory.
  void release(uint32_t client) override;

  // The file found last, whose read-ahead the entry's fast path serves.
  FileState* last_file() { return last_; }

 private:
  DosFile* file_of(uint32_t client, const ClientSegment& segment, uint16_t block);

  FileWork& work_;
  std::array<DosFile, kMaxOpen> files_{};
  DosFile* last_ = &files_[0];  // the file found last: a client reads one at a time
  uint32_t next_serial_ = 0;
};

}  // namespace halyard::dos_resident
