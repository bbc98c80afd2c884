// What the file services need of a platform: files opened by name on a
// client's behalf, each named by a handle block in the client's segment.
// The backend writes its own identification of the file into the block's
// bytes (on DOS: the DOS handle and the file's buffer). Every answer is a
// status word.
#pragma once

#include <cstdint>

#include "halyard/core/client_segment.h"

namespace halyard {

enum class Opening : uint8_t {
  kExisting,  // read-write, or read-only where writing is not permitted
  kNew,       // created; the file must not exist
  kEmptied,   // created, or emptied when it exists
};

// One open file.
class BackendFile {
 public:
  // Fills up to count bytes at offset; done < count only at the end of the file.
  virtual uint16_t read(ClientSegment& segment, uint16_t offset, uint16_t count,
                        uint16_t& done) = 0;
  // A write of zero bytes cuts the file at the position (what is pending
  // written first), as DOS's write does.
  virtual uint16_t write(const ClientSegment& segment, uint16_t offset, uint16_t count) = 0;
  // origin 0 start, 1 current position, 2 end.
  virtual uint16_t seek(uint16_t origin, int32_t offset) = 0;
  virtual uint16_t tell(uint32_t& position) = 0;

 protected:
  ~BackendFile() = default;
};

// The files of every client, each client known by its number. The core has
// checked that every block, name and buffer lies inside the segment.
class FileBackend {
 public:
  // A name is the bytes [name, name + length) of the segment.
  virtual uint16_t open(uint32_t client, ClientSegment& segment, Opening how, uint16_t block,
                        uint16_t name, uint16_t length) = 0;
  // The client's file that the block names, or null.
  virtual BackendFile* find(uint32_t client, const ClientSegment& segment, uint16_t block) = 0;
  // Writes what is pending and closes; 6 when the block names no file of the client.
  virtual uint16_t close(uint32_t client, const ClientSegment& segment, uint16_t block) = 0;
  virtual uint16_t remove(uint32_t client, const ClientSegment& segment, uint16_t name,
                          uint16_t length) = 0;
  // Closes every file that the client left open.
  virtual void release(uint32_t client) = 0;

 protected:
  ~FileBackend() = default;
};

}  // namespace halyard
