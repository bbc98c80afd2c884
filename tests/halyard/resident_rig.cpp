/*
 * Lets a test act as a client program of the resident. The Client helpers place names and data in
 * the client's segment, pass their offsets and lengths to the binding's service calls and hand
 * back the status. raw() goes round those calls and builds the registers and stack frame itself,
 * so that a test can send bad ones. A Rig owns one resident and a first client that has already
 * found it; further clients share that resident and directory.
 */
#include "tests/halyard/resident_rig.h"

#include <cstring>

#include "binding/core_services.h"

namespace rig {

Client::Client(halyard::Resident& resident, int directory_fd, int root_fd,
               const std::string& directory)
    : link_(resident, directory_fd, root_fd, directory), binding_(link_) {}

// Adds no terminator, so callers pass the length on separately. The bytes must number less than
// 65536, because the reservation takes a 16-bit size.
uint16_t Client::put(std::string_view bytes) {
  const uint16_t at = binding_.reserve(static_cast<uint16_t>(bytes.size()));
  std::memcpy(segment().at(at), bytes.data(), bytes.size());
  return at;
}

std::string Client::bytes(uint16_t offset, size_t length) {
  return std::string(reinterpret_cast<const char*>(segment().at(offset)), length);
}

// Low word first: 0x5678 at offset and 0x1234 two bytes later give 0x12345678.
uint32_t Client::dword(uint16_t offset) {
  return segment().word(offset) | static_cast<uint32_t>(segment().word(offset + 2)) << 16;
}

uint16_t Client::open(uint16_t block, const std::string& name) {
  const uint16_t at = put(name);
  return binding::FileOpen(binding_, block, at, static_cast<uint16_t>(name.size()), 1, 0);
}

uint16_t Client::create(uint16_t block, const std::string& name) {
  const uint16_t at = put(name);
  return binding::FileCreate(binding_, block, at, static_cast<uint16_t>(name.size()), 1, 0);
}

uint16_t Client::create_new(uint16_t block, const std::string& name) {
  const uint16_t at = put(name);
  return binding::FileCreateNew(binding_, block, at, static_cast<uint16_t>(name.size()), 0, 0);
}

uint16_t Client::write(uint16_t block, std::string_view data) {
  const uint16_t at = put(data);
  return binding::FileWrite(binding_, block, far(at), static_cast<uint16_t>(data.size()));
}

uint16_t Client::read(uint16_t block, uint16_t count, std::string& text) {
  const uint16_t buffer = reserve(count);
  const uint16_t count_read = reserve(2);
  const uint16_t status = binding::FileRead(binding_, block, far(buffer), count, count_read);
  // The count word decides how much is copied, so a short read gives a shorter text, and a count
  // of zero empties it.
  text = bytes(buffer, word(count_read));
  return status;
}

uint16_t Client::remove(const std::string& name) {
  const uint16_t at = put(name);
  return binding::FileDelete(binding_, at, static_cast<uint16_t>(name.size()), 0);
}

binding::Registers Client::raw(uint16_t number, const std::vector<uint16_t>& args, uint16_t sp) {
  binding::Registers regs;
  regs.bx = number;
  regs.ds = regs.es = regs.ss = binding::kClientDataSegment;
  regs.sp = sp;
  // Kept in 32 bits so that a high SP runs past the segment instead of wrapping to its start. With
  // SP 0xFFFF no argument is written at all.
  uint32_t at = uint32_t{sp} + binding::kFirstArgumentOffset;
  for (uint16_t arg : args) {
    if (at + 2 > binding::kSegmentSize) break;
    segment().set_word(static_cast<uint16_t>(at), arg);
    at += 2;
  }
  link_.dispatch(regs);
  return regs;
}

Rig::Rig(halyard::Options options)
    : local_(std::make_unique<support::LocalResident>(std::move(options), host_)),
      client_(std::make_unique<Client>(resident(), open_directory(dir().path()))) {
  client_->b().ResidentFind();
}

Rig::~Rig() {
  // The client goes first because its link was built on the resident. Clients from
  // another_client() must likewise be gone before the Rig is.
  client_.reset();
  local_.reset();
}

std::unique_ptr<Client> Rig::another_client() {
  auto client = std::make_unique<Client>(resident(), open_directory(dir().path()));
  client->b().ResidentFind();
  return client;
}

}  // namespace rig
