// One file that a client opened through the resident. Reads and writes go
// through a buffer, so a client that moves one byte per call costs one
// system call per buffer, not per byte. Every answer is a status word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/posix/os.h"

namespace halyard {

class OpenFile {
 public:
  // Writes of at least this many bytes go straight to the file.
  static constexpr size_t kBufferSize = 4096;

  OpenFile(host::posix::Os& host, int fd, bool writable);
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Fills up to count bytes; done < count only at the end of the file.
  uint16_t read(uint8_t* destination, size_t count, size_t& done);
  // A write of zero bytes cuts the file at the position, as DOS's write
  // does; a file that cannot be cut (a pipe, a device) is left as it is.
  uint16_t write(const uint8_t* source, size_t count);
  // origin 0 start, 1 current position, 2 end.
  uint16_t seek(uint16_t origin, int64_t offset);
  uint16_t tell(int64_t& position);
  // Writes what is pending and closes; a failure of either is the answer.
  uint16_t close();

 private:
  uint16_t flush();
  uint16_t write_through(const uint8_t* source, size_t count);
  uint16_t cut();
  // Puts the descriptor back where the client's position is.
  uint16_t drop_read_ahead();
  size_t read_ahead() const { return end_ - begin_; }

  host::posix::Os& host_;
  int fd_;
  bool writable_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;    // read-ahead: buffer_[begin_, end_) lies before the
  size_t end_ = 0;      // descriptor's position
  size_t pending_ = 0;  // write-behind: buffer_[0, pending_)
};

}  // namespace halyard
