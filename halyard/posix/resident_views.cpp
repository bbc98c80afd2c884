// What `halyard` shows of the resident: copied out under the store's lock,
// written through the resident's views after it.
#include <algorithm>

#include "halyard/posix/resident_state.h"
#include "keys/posix/string_sink.h"

namespace halyard {
namespace {

// The store's records and bodies, copied out.
class StoreCopy {
 public:
  // Build this with the store's lock held, since it reads every slot and body. Afterwards it owns
  // its bytes, so writing the text can go on while other calls change the store.
  explicit StoreCopy(const MacroStore& store)
      : file_name_(store.file_name().begin(), store.file_name().end()) {
    for (int i = 0; i < protocol::kSlotCount; ++i) {
      slots_[static_cast<size_t>(i)] = store.slot(i);
      bodies_[static_cast<size_t>(i)] = body_of(store, i);
    }
  }
  // These readers carry the names MacroStore uses, which lets the write_slots functions work from
  // the copy.
  std::span<const uint8_t> file_name() const { return file_name_; }
  const SlotRecord& slot(int slot) const { return slots_[static_cast<size_t>(slot)]; }
  void read_body(int slot, uint32_t from, std::span<uint8_t> into) const {
    const std::vector<uint8_t>& body = bodies_[static_cast<size_t>(slot)];
    // Nothing is checked here: from plus the size of into must stay within the body. A 10-byte
    // body read from 4 can fill at most 6 bytes.
    std::copy_n(body.begin() + from, into.size(), into.begin());
  }

 private:
  std::vector<uint8_t> file_name_;
  std::array<SlotRecord, protocol::kSlotCount> slots_;
  std::array<std::vector<uint8_t>, protocol::kSlotCount> bodies_;
};

// A slot that any load has touched differs from a new one.
bool is_filled(const SlotRecord& slot) {
  // An empty body alone does not make a slot new: a key, or one description character other than a
  // space, still counts it as filled.
  return slot.length > 0 || slot.key != protocol::kNoKey ||
         std::any_of(slot.description.begin(), slot.description.end(),
                     [](uint8_t c) { return c != ' '; });
}

}  // namespace

std::string Resident::slots_text(SlotsShown shown) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  const StoreCopy store(state_->core.shown_store());
  // The lock covers the copying only, so calls that need the store do not wait for the formatting.
  lock.unlock();
  // Every body is shown whole: no body is longer than its length field allows.
  std::vector<uint8_t> scratch(0xFFFF);
  keys::StringSink out;
  write_slots_text(out, store, shown, scratch);
  return out.text();
}

std::string Resident::slots_json() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  const StoreCopy store(state_->core.shown_store());
  lock.unlock();
  keys::StringSink out;
  write_slots_json(out, store);
  return out.text();
}

std::string Resident::trace_text() {
  // The trace is guarded by the books' mutex, not by the store's; taking state_->mutex here would
  // not keep record_call out.
  std::unique_lock<std::mutex> lock(state_->books.mutex);
  const std::vector<TraceEntry> trace(state_->logs.trace.begin(), state_->logs.trace.end());
  lock.unlock();
  keys::StringSink out;
  for (const TraceEntry& entry : trace)
    write_trace_line(out, entry.number, {entry.args.data(), entry.count});
  return out.text();
}

std::string Resident::played_text(BodyForm form) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  const std::vector<PlayedEntry> played(state_->logs.played.begin(), state_->logs.played.end());
  lock.unlock();
  keys::StringSink out;
  for (const PlayedEntry& entry : played) {
    out.write(machine::played_mark(entry.kind));
    // A dropped run was recorded with an empty body, so its line is the mark and the slot number
    // alone.
    if (entry.kind == machine::PlayedKind::kDropped) {
      keys::write_decimal(out, entry.slot);
      out.put('\n');
    } else {
      write_played_line(out, entry.slot, entry.body, form);
    }
  }
  return out.text();
}

StoreUse Resident::store_use() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const MacroStore& store = state_->core.shown_store();
  // The room is worked out by the same store_room call that sized the buffers, so used and total
  // are comparable.
  StoreUse use{store.used(), store_room(state_->options.store_bytes), 0};
  for (int i = 0; i < protocol::kSlotCount; ++i)
    if (is_filled(store.slot(i))) ++use.filled_slots;
  return use;
}

LogUse Resident::log_use() {
  LogUse use;
  {
    // The two mutexes are taken one after the other, never nested, so no lock order is imposed
    // here. The trace count and the played counts may therefore come from slightly different
    // moments.
    std::lock_guard<std::mutex> lock(state_->books.mutex);
    use.trace_records = state_->logs.trace.size();
  }
  std::lock_guard<std::mutex> lock(state_->mutex);
  use.played_records = state_->logs.played.size();
  use.played_bytes = state_->logs.played_bytes();
  return use;
}

}  // namespace halyard
