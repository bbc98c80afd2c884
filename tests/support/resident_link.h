// The resident in-process: a client link whose far call enters a real
// Resident of this process, and a resident of the test's own whose clients
// start in a scratch directory. For tests, fuzzers and benchmarks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "binding/link.h"
#include "binding/posix/local_link.h"
#include "halyard/posix/resident.h"
#include "host/posix/os.h"
#include "tests/support/scratch.h"

namespace support {

// Puts the resident's signature and service entry into the link's
// conventional memory, where the resident places them: for links to a
// stand-in of the resident.
inline void place_resident_signature(binding::LocalLink& link) {
  link.place_signature(halyard::kSignatureParagraph, halyard::kEntryOffset, halyard::kEntrySegment);
}

// Opens a directory for a session; aborts when it cannot, since no test can
// go on without it.
int open_directory(const std::string& path);

// One client of a resident: its data segment, conventional memory holding
// the resident's signature, and a session whose current directory is the
// one given. The session is released when the link ends.
class ResidentLink final : public binding::Link {
 public:
  // directory_fd is the session's from now on (or host::posix::kCurrentDir).
  // directory_fd and root_fd are handed to the session; the root by default
  // is the resident's own.
  // directory names directory_fd from the root, as the client names it.
  ResidentLink(halyard::Resident& resident, int directory_fd,
               int root_fd = host::posix::kCurrentDir, const std::string& directory = "");
  ~ResidentLink() override;
  ResidentLink(const ResidentLink&) = delete;
  ResidentLink& operator=(const ResidentLink&) = delete;

  uint8_t* segment() override { return local_.segment(); }
  bool read_conventional(uint32_t at, std::span<uint8_t> out) override {
    return local_.read_conventional(at, out);
  }
  bool far_call(binding::Registers& regs) override { return local_.far_call(regs); }

  // The resident answers this many more far calls and is gone from then on:
  // every later far call returns false without reaching it.
  void lose_after(int answered) { local_.hang_up_after(answered); }
  // From now on the client reads as gone to a call that waits for the store.
  void go_away() { gone_.store(true); }
  // Far calls so far, answered or not.
  int far_calls() const { return local_.far_calls(); }
  // One call with a register file of the caller's making, straight into the
  // dispatcher, whatever the losing mode says.
  void dispatch(binding::Registers& regs);
  halyard::Session& session() { return *session_; }
  std::vector<uint8_t>& memory() { return local_.memory(); }

 private:
  halyard::Resident& resident_;
  std::unique_ptr<halyard::Session> session_;
  std::atomic<bool> gone_{false};
  binding::LocalLink local_;
};

// A resident of the caller's own over the given Os, and a scratch directory
// in which its clients start.
class LocalResident {
 public:
  explicit LocalResident(halyard::Options options = {},
                         host::posix::Os& os = host::posix::system_os());
  LocalResident(const LocalResident&) = delete;
  LocalResident& operator=(const LocalResident&) = delete;

  halyard::Resident& resident() { return resident_; }
  const TempDir& dir() const { return dir_; }
  // A new client whose current directory is dir().
  std::unique_ptr<ResidentLink> connect();

 private:
  TempDir dir_;
  halyard::Resident resident_;
};

}  // namespace support
