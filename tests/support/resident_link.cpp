/*
 * Connects in-process clients to a real resident: each link opens a session, its far calls enter
 * Resident::dispatch with that session, and its destructor releases it.
 */
#include "tests/support/resident_link.h"

#include <fcntl.h>

#include <cstdlib>

namespace support {

int open_directory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

ResidentLink::ResidentLink(halyard::Resident& resident, int directory_fd, int root_fd,
                           const std::string& directory)
    : resident_(resident),
      session_(resident.open_session(directory_fd, root_fd, directory)),
      local_([this](binding::Registers& regs, uint8_t* segment) {
        // The predicate reads gone_ afresh at each call, so go_away() takes effect even during a
        // dispatch already under way.
        resident_.dispatch(*session_, regs, segment, [this] { return !gone_.load(); });
      }) {
  halyard::write_memory_image(local_.memory().data());
}

ResidentLink::~ResidentLink() {
  resident_.release(*session_);
}

void ResidentLink::dispatch(binding::Registers& regs) {
  resident_.dispatch(*session_, regs, local_.segment());
}

LocalResident::LocalResident(halyard::Options options, host::posix::Os& os)
    : resident_(os, std::move(options)) {}

// The link keeps a reference to resident_, so it must be destroyed before this object.
std::unique_ptr<ResidentLink> LocalResident::connect() {
  return std::make_unique<ResidentLink>(resident_, open_directory(dir_.path()));
}

}  // namespace support
