// The file backend of the POSIX resident: names resolved as the client
// would resolve them (relative ones from its directory, absolute ones and
// absolute links from its root, ".." held at that root, all in the
// client's mount namespace), reads and writes buffered by OpenFile, failures mapped from
// errno to status words. A name that leads through a link of /proc (as
// /proc/self/fd/N does) or ends in /proc is refused with 5: there the
// resident's process, and through it other clients, would be reached. Clients call at the same
// time: the table of clients is locked only to find, add or take out a client, and a client's
// files, touched by its own calls alone, are used without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "halyard/core/file_backend.h"
#include "host/posix/os.h"

namespace halyard {

class PosixFile;

class PosixFiles final : public FileBackend {
 public:
  explicit PosixFiles(host::posix::Os& os);
  ~PosixFiles();
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  // The client's relative names resolve from directory_fd, its absolute
  // ones from root_fd; both are owned from now on. Either may be
  // host::posix::kCurrentDir: the resident's own directory or root.
  // directory names directory_fd from root_fd, as the client names it: a
  // relative name that climbs out of directory_fd, or meets an absolute
  // link, is resolved from the root through it, so that ".." stops at the
  // client's root and links resolve in it. Without such a name, or when it
  // no longer leads to directory_fd, those names are refused.
  void add_client(uint32_t client, int directory_fd, int root_fd = host::posix::kCurrentDir,
                  const std::string& directory = "");

  uint16_t open(uint32_t client, ClientSegment& segment, Opening how, uint16_t block, uint16_t name,
                uint16_t length) override;
  BackendFile* find(uint32_t client, const ClientSegment& segment, uint16_t block) override;
  uint16_t close(uint32_t client, const ClientSegment& segment, uint16_t block) override;
  uint16_t remove(uint32_t client, const ClientSegment& segment, uint16_t name,
                  uint16_t length) override;
  // Also closes the client's directory.
  void release(uint32_t client) override;

 private:
  struct ClientFiles {
    int directory_fd = host::posix::kCurrentDir;
    int root_fd = host::posix::kCurrentDir;
    std::string directory;  // directory_fd's name from root_fd, or ""
    // Keyed by the serial that the handle block names; serials are never reused.
    std::map<uint64_t, std::unique_ptr<PosixFile>> files;
    // The file found last, or serial 0.
    uint64_t last_serial = 0;
    PosixFile* last_file = nullptr;
    // Bytes on their way between a file and the client's segment; made at
    // the client's first open.
    std::unique_ptr<uint8_t[]> scratch;
  };
  ClientFiles* files_of(uint32_t client);
  // Takes the client out of the table; null when it is not there.
  std::unique_ptr<ClientFiles> take(uint32_t client);

  host::posix::Os& os_;
  std::mutex table_mutex_;
  std::map<uint32_t, std::unique_ptr<ClientFiles>> clients_;
  std::atomic<uint64_t> next_file_{0};
};

}  // namespace halyard
