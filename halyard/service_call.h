// What the service routines of the resident share: its state, one call's
// view of the client (session, segment, argument words), and the checks of
// pointers against the segment.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "binding/registers.h"
#include "binding/segment.h"
#include "halyard/macro_store.h"
#include "halyard/open_file.h"
#include "halyard/resident.h"

namespace halyard::detail {

constexpr size_t kMaxArguments = 5;
constexpr uint32_t kHandleBlockSize = 530;

struct SessionData {
  Resident* resident = nullptr;  // null once the resident is gone
  uint32_t number = 0;
  int directory_fd = host::posix::kCurrentDir;
  bool released = false;
  // Keyed by the serial that the handle block names; serials are never reused.
  std::map<uint64_t, std::unique_ptr<OpenFile>> files;
};

struct TraceEntry {
  uint16_t number;
  uint8_t count;
  std::array<uint16_t, kMaxArguments> args;
};

struct PlayedEntry {
  int slot;
  std::vector<uint8_t> body;
};

// Everything behind the resident's one mutex.
struct Core {
  Core(host::posix::Os& h, Options o) : host(h), options(std::move(o)), store(options.store_bytes) {}

  host::posix::Os& host;
  Options options;
  std::mutex mutex;
  std::condition_variable store_free;
  MacroStore store;
  const SessionData* store_owner = nullptr;
  std::set<SessionData*> sessions;
  uint32_t next_session = 0;
  uint64_t next_file = 0;
  std::vector<TraceEntry> trace;
  std::vector<PlayedEntry> played;
  std::map<uint16_t, uint64_t> calls;  // only of services that a --fail rule names
};

struct Call {
  Core& core;
  SessionData& session;
  binding::Segment segment;
  std::unique_lock<std::mutex>& lock;
  std::array<uint16_t, kMaxArguments> arg{};
};

inline bool near_fits(uint16_t offset, uint32_t length) {
  return binding::Segment::fits(offset, length);
}
// A far pointer is good only into the client's own data segment.
inline bool far_fits(uint16_t offset, uint16_t segment, uint32_t length) {
  return segment == binding::kClientDataSegment && near_fits(offset, length);
}
inline bool block_fits(uint16_t block) {
  return near_fits(block, kHandleBlockSize);
}

// Closes the file that the block names, if any; its status, or 6.
uint16_t close_file(Call& call, uint16_t block);

using Handler = uint16_t (*)(Call&);

// One routine per service; each answers AX.
uint16_t FileOpen(Call& call);
uint16_t FileCreateNew(Call& call);
uint16_t FileCreate(Call& call);
uint16_t FileRead(Call& call);
uint16_t FileWrite(Call& call);
uint16_t FileSeek(Call& call);
uint16_t FileTell(Call& call);
uint16_t FileClose(Call& call);
uint16_t ErrorText(Call& call);
uint16_t FileDelete(Call& call);
uint16_t ClientEnter(Call& call);
uint16_t ClientLeave(Call& call);
uint16_t MacroGetDescription(Call& call);
uint16_t MacroSetDescription(Call& call);
uint16_t MacroSetBody(Call& call);
uint16_t MacroRun(Call& call);
uint16_t KeyCharForScan(Call& call);
uint16_t KeyCodeFor(Call& call);
uint16_t MacroLoadNotice(Call& call);

}  // namespace halyard::detail
