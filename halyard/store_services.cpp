// The macro store's services, the client's exclusive use of the store, and
// the key code services.
#include <algorithm>

#include "halyard/service_call.h"
#include "halyard/status.h"
#include "keys/key_codes.h"

namespace halyard::detail {
namespace {

// While another session holds the store, the caller waits (the mutex is
// released meanwhile) until that session leaves or is released.
void wait_for_store(Call& call) {
  call.core.store_free.wait(call.lock, [&call] {
    return call.core.store_owner == nullptr || call.core.store_owner == &call.session;
  });
}

// Reads the word as signed, so 0xFFFF becomes slot -1 and not 65535.
int slot_of(uint16_t word) {
  return static_cast<int16_t>(word);
}

}  // namespace

uint16_t ClientEnter(Call& call) {
  wait_for_store(call);
  call.core.store_owner = &call.session;
  return kOk;
}

uint16_t ClientLeave(Call& call) {
  if (call.core.store_owner == &call.session) {
    call.core.store_owner = nullptr;
    call.core.store_free.notify_all();
  }
  return kOk;
}

uint16_t MacroGetDescription(Call& call) {
  const int slot = slot_of(call.arg[0]);
  const uint16_t buffer = call.arg[1], key_offset = call.arg[2], key_segment = call.arg[3];
  if (!near_fits(buffer, kDescriptionSize) || !far_fits(key_offset, key_segment, 2))
    return kBadPointer;
  wait_for_store(call);
  if (!MacroStore::is_slot(slot)) return kNoRoom;
  const MacroSlot& s = call.core.store.slot(slot);
  std::copy(s.description.begin(), s.description.end(), call.segment.at(buffer));
  call.segment.set_word(key_offset, s.key);
  return kOk;
}

uint16_t MacroSetDescription(Call& call) {
  const int slot = slot_of(call.arg[0]);
  const uint16_t description = call.arg[1], key = call.arg[2];
  if (!near_fits(description, kDescriptionSize)) return kBadPointer;
  wait_for_store(call);
  if (!MacroStore::is_slot(slot)) return kNoRoom;
  call.core.store.set_description(slot, call.segment.at(description), key);
  return kOk;
}

uint16_t MacroSetBody(Call& call) {
  const int slot = slot_of(call.arg[0]);
  const uint16_t data = call.arg[1], length = call.arg[2];
  if (!near_fits(data, length)) return kBadPointer;
  wait_for_store(call);
  return call.core.store.set_body(slot, call.segment.at(data), length) ? kOk : kNoRoom;
}

uint16_t MacroRun(Call& call) {
  const int slot = slot_of(call.arg[0]);
  wait_for_store(call);
  if (!MacroStore::is_slot(slot)) return kNoRoom;
  call.core.played.push_back({slot, call.core.store.slot(slot).body});
  return kOk;
}

uint16_t KeyCharForScan(Call& call) {
  return keys::key_char_for_scan(call.arg[0]);
}
uint16_t KeyCodeFor(Call& call) {
  return keys::key_code_for(call.arg[0]);
}
uint16_t MacroLoadNotice(Call&) {
  return kOk;
}

}  // namespace halyard::detail
