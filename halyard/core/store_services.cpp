// The macro store's services, the client's exclusive use of the store, the
// key code services and the error texts.
#include <algorithm>
#include <string_view>

#include "halyard/core/service_call.h"
#include "keys/key_codes.h"

namespace halyard::detail {
namespace {

int slot_of(uint16_t word) {
  return static_cast<int16_t>(word);
}

// "Error N" for a status without a text of its own.
std::string_view unnamed_status_text(uint16_t status, std::span<char, 12> buffer) {
  constexpr std::string_view kPrefix = "Error ";
  char digits[5];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + status % 10);
    status = static_cast<uint16_t>(status / 10);
  } while (status != 0);
  std::copy(kPrefix.begin(), kPrefix.end(), buffer.begin());
  for (size_t i = 0; i < count; ++i) buffer[kPrefix.size() + i] = digits[count - 1 - i];
  return {buffer.data(), kPrefix.size() + count};
}

}  // namespace

uint16_t ClientEnter(Call& call) {
  if (call.core.holder == call.client.number) return protocol::kOk;
  call.core.holder = call.client.number;
  CoreState& core = call.core;
  core.copied =
      core.saved != nullptr && (core.room == nullptr || core.room->reserve(core.store.used()));
  if (core.copied) core.store.copy_to(*core.saved);
  return protocol::kOk;
}

uint16_t ClientLeave(Call& call) {
  if (call.core.holder != call.client.number) return protocol::kOk;
  call.core.holder = 0;
  give_back_copy(call.core);
  return protocol::kOk;
}

uint16_t MacroGetDescription(Call& call) {
  const int slot = slot_of(call.arg[0]);
  const uint16_t buffer = call.arg[1], key_offset = call.arg[2], key_segment = call.arg[3];
  if (!near_fits(buffer, protocol::kDescriptionSize) || !far_fits(call, key_offset, key_segment, 2))
    return protocol::kBadPointer;
  if (!MacroStore::is_slot(slot)) return protocol::kNoRoom;
  const SlotRecord& s = call.core.store.slot(slot);
  call.segment.write(buffer, s.description);
  call.segment.set_word(key_offset, s.key);
  return protocol::kOk;
}

namespace {

// Before the store changes, a run in progress ends.
void store_changing(Call& call) {
  if (call.core.runs != nullptr) call.core.runs->store_changing();
}

}  // namespace

uint16_t MacroSetDescription(Call& call) {
  const int slot = slot_of(call.arg[0]);
  const uint16_t description = call.arg[1], key = call.arg[2];
  if (!near_fits(description, protocol::kDescriptionSize)) return protocol::kBadPointer;
  if (!MacroStore::is_slot(slot)) return protocol::kNoRoom;
  store_changing(call);
  call.core.store.set_description(slot, call.segment, description, key);
  return protocol::kOk;
}

uint16_t MacroSetBody(Call& call) {
  const int slot = slot_of(call.arg[0]);
  const uint16_t data = call.arg[1], length = call.arg[2];
  if (!near_fits(data, length)) return protocol::kBadPointer;
  store_changing(call);
  return call.core.store.set_body(slot, call.segment, data, length) ? uint16_t{protocol::kOk}
                                                                    : protocol::kNoRoom;
}

uint16_t MacroRun(Call& call) {
  const int slot = slot_of(call.arg[0]);
  if (!MacroStore::is_slot(slot)) return protocol::kNoRoom;
  call.core.log.record_run(slot, call.core.store);
  if (call.core.runs != nullptr) call.core.runs->run_requested(slot, call.client.number);
  return protocol::kOk;
}

uint16_t KeyCharForScan(Call& call) {
  return keys::key_char_for_scan(call.arg[0]);
}
uint16_t KeyCodeFor(Call& call) {
  return keys::key_code_for(call.arg[0]);
}
uint16_t MacroLoadNotice(Call&) {
  return protocol::kOk;
}

uint16_t ErrorText(Call& call) {
  const uint16_t status = call.arg[0], buffer = call.arg[1], capacity = call.arg[2];
  const uint16_t length_at = call.arg[3];
  if (!near_fits(buffer, capacity) || !near_fits(length_at, 2)) return protocol::kBadPointer;
  char unnamed[12];
  std::string_view text = protocol::status_text(status);
  if (text.empty()) text = unnamed_status_text(status, unnamed);
  const size_t length = std::min<size_t>(text.size(), capacity);
  call.segment.write(buffer, {reinterpret_cast<const uint8_t*>(text.data()), length});
  call.segment.set_word(length_at, static_cast<uint16_t>(length));
  return protocol::kOk;
}

}  // namespace halyard::detail
