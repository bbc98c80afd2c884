// The file services: the core checks every block, name and buffer against
// the client's segment and leaves the files themselves to the backend.
#include "halyard/core/service_call.h"

namespace halyard::detail {
namespace {

uint16_t open_file(Call& call, Opening how) {
  const uint16_t block = call.arg[0], name = call.arg[1], length = call.arg[2];
  if (!block_fits(block) || !near_fits(name, length)) return protocol::kBadPointer;
  return call.core.files.open(call.client.number, call.segment, how, block, name, length);
}

BackendFile* find_file(Call& call, uint16_t block) {
  return call.core.files.find(call.client.number, call.segment, block);
}

void put_dword(ClientSegment& segment, uint16_t at, uint32_t value) {
  segment.set_word(at, static_cast<uint16_t>(value));
  segment.set_word(static_cast<uint16_t>(at + 2), static_cast<uint16_t>(value >> 16));
}

}  // namespace

uint16_t close_file(Call& call, uint16_t block) {
  return call.core.files.close(call.client.number, call.segment, block);
}

uint16_t FileOpen(Call& call) {
  return open_file(call, Opening::kExisting);
}
uint16_t FileCreateNew(Call& call) {
  return open_file(call, Opening::kNew);
}
uint16_t FileCreate(Call& call) {
  return open_file(call, Opening::kEmptied);
}

uint16_t FileRead(Call& call) {
  const uint16_t block = call.arg[0], offset = call.arg[1], segment = call.arg[2];
  const uint16_t count = call.arg[3], count_read = call.arg[4];
  if (!block_fits(block) || !far_fits(call, offset, segment, count) || !near_fits(count_read, 2))
    return protocol::kBadPointer;
  BackendFile* file = find_file(call, block);
  if (file == nullptr) return protocol::kInvalidHandle;
  uint16_t done = 0;
  const uint16_t status = file->read(call.segment, offset, count, done);
  call.segment.set_word(count_read, done);
  return status;
}

uint16_t FileWrite(Call& call) {
  const uint16_t block = call.arg[0], offset = call.arg[1], segment = call.arg[2];
  const uint16_t count = call.arg[3];
  if (!block_fits(block) || !far_fits(call, offset, segment, count)) return protocol::kBadPointer;
  BackendFile* file = find_file(call, block);
  if (file == nullptr) return protocol::kInvalidHandle;
  return file->write(call.segment, offset, count);
}

uint16_t FileSeek(Call& call) {
  const uint16_t block = call.arg[0], origin = call.arg[1];
  const auto offset = static_cast<int32_t>(static_cast<uint32_t>(call.arg[3]) << 16 | call.arg[2]);
  if (!block_fits(block)) return protocol::kBadPointer;
  BackendFile* file = find_file(call, block);
  if (file == nullptr) return protocol::kInvalidHandle;
  return file->seek(origin, offset);
}

uint16_t FileTell(Call& call) {
  const uint16_t block = call.arg[0], position_at = call.arg[1];
  if (!block_fits(block) || !near_fits(position_at, 4)) return protocol::kBadPointer;
  BackendFile* file = find_file(call, block);
  if (file == nullptr) return protocol::kInvalidHandle;
  uint32_t position = 0;
  if (uint16_t status = file->tell(position); status != protocol::kOk) return status;
  put_dword(call.segment, position_at, position);
  return protocol::kOk;
}

uint16_t FileClose(Call& call) {
  if (!block_fits(call.arg[0])) return protocol::kBadPointer;
  return close_file(call, call.arg[0]);
}

uint16_t FileDelete(Call& call) {
  const uint16_t name = call.arg[0], length = call.arg[1];
  if (!near_fits(name, length)) return protocol::kBadPointer;
  return call.core.files.remove(call.client.number, call.segment, name, length);
}

}  // namespace halyard::detail
