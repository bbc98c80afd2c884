// The resident driven in-process, as the utilities drive it: a client with
// its own segment and binding, whose far call enters Resident::dispatch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "binding/binding.h"
#include "binding/macro_services.h"
#include "halyard/posix/resident.h"
#include "host/posix/fake_os.h"
#include "tests/support/resident_link.h"

namespace rig {

class Client {
 public:
  // directory_fd and root_fd are handed to the session.
  Client(halyard::Resident& resident, int directory_fd, int root_fd = host::posix::kCurrentDir,
         const std::string& directory = "");

  binding::Binding& b() { return binding_; }
  binding::Segment& segment() { return binding_.segment(); }
  halyard::Session& session() { return link_.session(); }
  // The client reads as gone to a call of its that waits for the store.
  void go_away() { link_.go_away(); }
  binding::FarPointer far(uint16_t offset) { return binding::far(binding_, offset); }

  // Static data in the segment: the bytes given, or size zero bytes.
  uint16_t put(std::string_view bytes);
  uint16_t reserve(uint16_t size) { return binding_.reserve(size); }
  std::string bytes(uint16_t offset, size_t length);
  uint16_t word(uint16_t offset) { return segment().word(offset); }
  uint32_t dword(uint16_t offset);

  // File helpers over a fresh handle block; each answers the status.
  uint16_t open(uint16_t block, const std::string& name);
  uint16_t create(uint16_t block, const std::string& name);
  uint16_t create_new(uint16_t block, const std::string& name);
  uint16_t write(uint16_t block, std::string_view data);
  // Reads count bytes into text; the status is the answer.
  uint16_t read(uint16_t block, uint16_t count, std::string& text);
  uint16_t remove(const std::string& name);

  // One call with a register file and frame of the test's making: the
  // argument words are written at sp + 8 unless they would leave the segment.
  binding::Registers raw(uint16_t number, const std::vector<uint16_t>& args, uint16_t sp = 0x8000);

 private:
  support::ResidentLink link_;
  binding::Binding binding_;
};

using support::open_directory;

// A resident over a FakeHost whose sessions live in a private directory.
class Rig {
 public:
  explicit Rig(halyard::Options options = {});
  ~Rig();

  halyard::Resident& resident() { return local_->resident(); }
  host::posix::FakeOs& host() { return host_; }
  const support::TempDir& dir() const { return local_->dir(); }
  Client& client() { return *client_; }
  std::unique_ptr<Client> another_client();

 private:
  host::posix::FakeOs host_;
  std::unique_ptr<support::LocalResident> local_;
  std::unique_ptr<Client> client_;
};

}  // namespace rig
