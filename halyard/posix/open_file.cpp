/*
 * Buffers a client's reads and writes on one descriptor. The single buffer holds either bytes read
 * ahead, from begin_ to end_, or pending_ bytes not yet written, so each direction clears the
 * other first: reads flush, and writes seek back over what was read ahead. The descriptor
 * therefore stands ahead of the client's position while reading and behind it while writing, and
 * seek and tell settle that difference.
 */
#include "halyard/posix/open_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "halyard/posix/status.h"
#include "protocol/status.h"

namespace halyard {

OpenFile::OpenFile(host::posix::Os& host, int fd, bool writable)
    : host_(host), fd_(fd), writable_(writable), buffer_(kBufferSize) {}

OpenFile::~OpenFile() {
  // The status is lost here; a caller that needs it calls close() itself.
  if (fd_ >= 0) close();
}

// On an error, done still counts the bytes already delivered.
uint16_t OpenFile::read(uint8_t* destination, size_t count, size_t& done) {
  done = 0;
  if (uint16_t status = flush(); status != protocol::kOk) return status;
  while (done < count) {
    if (read_ahead() == 0) {
      // A large read skips the buffer; a small one fills it.
      const bool direct = count - done >= kBufferSize;
      uint8_t* target = direct ? destination + done : buffer_.data();
      host::posix::SysResult r = host_.read(fd_, target, direct ? count - done : kBufferSize);
      if (!r.ok()) return status_for_errno(r.error, Direction::kReading);
      // End of file is not an error: the answer is kOk with done below count.
      if (r.value == 0) break;
      if (direct) {
        done += static_cast<size_t>(r.value);
        continue;
      }
      begin_ = 0;
      end_ = static_cast<size_t>(r.value);
    }
    const size_t n = std::min(count - done, read_ahead());
    std::memcpy(destination + done, buffer_.data() + begin_, n);
    begin_ += n;
    done += n;
  }
  return protocol::kOk;
}

uint16_t OpenFile::write(const uint8_t* source, size_t count) {
  if (!writable_) return protocol::kAccessDenied;
  if (uint16_t status = drop_read_ahead(); status != protocol::kOk) return status;
  // A write of no bytes sets the file's length to the current position.
  if (count == 0) return cut();
  if (pending_ + count > kBufferSize) {
    if (uint16_t status = flush(); status != protocol::kOk) return status;
  }
  // With bytes pending, a count this large overflowed the buffer above and flushed them, so the
  // order in the file holds.
  if (count >= kBufferSize) return write_through(source, count);
  std::memcpy(buffer_.data() + pending_, source, count);
  pending_ += count;
  return protocol::kOk;
}

uint16_t OpenFile::seek(uint16_t origin, int64_t offset) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin > 2) return protocol::kNoSuchService;
  if (uint16_t status = flush(); status != protocol::kOk) return status;
  // The descriptor stands read_ahead() bytes beyond the client's position.
  if (origin == 1) offset -= static_cast<int64_t>(read_ahead());
  // With the descriptor at 100 and 40 bytes read ahead, the client is at 60; moving by 10 seeks by
  // -30, to 70.
  host::posix::SysResult r = host_.seek(fd_, offset, kWhence[origin]);
  if (!r.ok()) return status_for_errno(r.error, Direction::kReading);
  // Dropped only after the seek succeeds, so a failed one leaves the client's position unchanged.
  begin_ = end_ = 0;
  return protocol::kOk;
}

uint16_t OpenFile::tell(int64_t& position) {
  if (uint16_t status = flush(); status != protocol::kOk) return status;
  host::posix::SysResult r = host_.seek(fd_, 0, SEEK_CUR);
  if (!r.ok()) return status_for_errno(r.error, Direction::kReading);
  position = r.value - static_cast<int64_t>(read_ahead());
  return protocol::kOk;
}

uint16_t OpenFile::close() {
  uint16_t status = flush();
  host::posix::SysResult r = host_.close(fd_);
  // Keeps the destructor from closing the descriptor again. A flush failure outranks one from the
  // close.
  fd_ = -1;
  if (!r.ok() && status == protocol::kOk) status = status_for_errno(r.error, Direction::kWriting);
  return status;
}

uint16_t OpenFile::flush() {
  if (pending_ == 0) return protocol::kOk;
  // What failed to reach the file is dropped: the failure is answered once.
  const size_t count = pending_;
  pending_ = 0;
  return write_through(buffer_.data(), count);
}

uint16_t OpenFile::write_through(const uint8_t* source, size_t count) {
  for (size_t done = 0; done < count;) {
    host::posix::SysResult r = host_.write(fd_, source + done, count - done);
    if (!r.ok()) return status_for_errno(r.error, Direction::kWriting);
    // A write that takes nothing would repeat this loop forever, so it ends as a full disk.
    if (r.value == 0) return protocol::kDiskFull;
    done += static_cast<size_t>(r.value);
  }
  return protocol::kOk;
}

uint16_t OpenFile::cut() {
  // What is pending lies before the position, so it goes out first.
  if (uint16_t status = flush(); status != protocol::kOk) return status;
  host::posix::SysResult r = host_.seek(fd_, 0, SEEK_CUR);
  if (r.ok()) r = host_.truncate(fd_, r.value);
  // A pipe has no position and a device no length: nothing to cut.
  if (r.ok() || r.error == ESPIPE || r.error == EINVAL) return protocol::kOk;
  return status_for_errno(r.error, Direction::kWriting);
}

uint16_t OpenFile::drop_read_ahead() {
  if (read_ahead() == 0) return protocol::kOk;
  // Moves the descriptor back to the client's position, so the write lands where reading stopped.
  host::posix::SysResult r = host_.seek(fd_, -static_cast<int64_t>(read_ahead()), SEEK_CUR);
  if (!r.ok()) return status_for_errno(r.error, Direction::kReading);
  begin_ = end_ = 0;
  return protocol::kOk;
}

}  // namespace halyard
