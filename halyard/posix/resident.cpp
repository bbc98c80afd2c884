#include "halyard/posix/resident.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "halyard/machine/played.h"
#include "halyard/machine/terminal.h"
#include "halyard/posix/posix_files.h"
#include "halyard/posix/store_image.h"
#include "halyard/posix/terminal_runs.h"
#include "keys/body_decoder.h"
#include "keys/macro_text.h"
#include "keys/posix/string_sink.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"

namespace halyard {

namespace detail {
struct SessionData {
  Resident* resident = nullptr;  // null once the resident is gone
  Client client;
};
}  // namespace detail

namespace {

// How often a call that waits for the store looks whether its client has gone.
constexpr std::chrono::milliseconds kWaiterCheck{100};

using detail::SessionData;

struct TraceEntry {
  uint16_t number;
  uint8_t count;
  std::array<uint16_t, protocol::kMaxArgumentWords> args;
};

struct PlayedEntry {
  int slot;
  std::vector<uint8_t> body;
  machine::PlayedKind kind = machine::PlayedKind::kMacroRun;
};

std::vector<uint8_t> body_of(const MacroStore& store, int slot) {
  std::vector<uint8_t> body(store.slot(slot).length);
  store.read_body(slot, 0, body);
  return body;
}

// The trace and the played log, each keeping its most recent records.
class Logs final : public ServiceLog, public machine::RunLog {
 public:
  explicit Logs(const Options& options) : options_(options) {}

  void record_call(uint16_t number, std::span<const uint16_t> args) override {
    TraceEntry entry{number, static_cast<uint8_t>(args.size()), {}};
    std::copy(args.begin(), args.end(), entry.args.begin());
    trace.push_back(entry);
    while (trace.size() > options_.trace_records) trace.pop_front();
  }

  void record_run(int slot, const MacroStore& store) override {
    keep({slot, body_of(store, slot)});
  }
  void record_hot_key_run(int slot, const MacroStore& store) override {
    keep({slot, body_of(store, slot), machine::PlayedKind::kHotKey});
  }
  void record_dropped_run(int slot) override { keep({slot, {}, machine::PlayedKind::kDropped}); }

  void keep(PlayedEntry entry) {
    played.push_back(std::move(entry));
    played_bytes_ += played.back().body.size();
    while (!played.empty() &&
           (played.size() > options_.played_records || played_bytes_ > options_.played_bytes)) {
      played_bytes_ -= played.front().body.size();
      played.pop_front();
    }
  }

  size_t played_bytes() const { return played_bytes_; }

  std::deque<TraceEntry> trace;
  std::deque<PlayedEntry> played;

 private:
  const Options& options_;
  size_t played_bytes_ = 0;
};

// What `halyard slots` shows of one slot, copied out of the store.
struct SlotCopy {
  std::array<uint8_t, protocol::kDescriptionSize> description;
  uint16_t key;
  std::vector<uint8_t> body;
};

struct StoreCopy {
  std::vector<uint8_t> file_name;
  std::array<SlotCopy, protocol::kSlotCount> slots;
};

StoreCopy copy_of(const MacroStore& store) {
  StoreCopy copy;
  copy.file_name.assign(store.file_name().begin(), store.file_name().end());
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    const SlotRecord& s = store.slot(i);
    copy.slots[static_cast<size_t>(i)] = {s.description, s.key, body_of(store, i)};
  }
  return copy;
}

// A slot that any load has touched differs from a new one.
bool is_filled(const SlotRecord& slot) {
  return slot.length > 0 || slot.key != protocol::kNoKey ||
         std::any_of(slot.description.begin(), slot.description.end(),
                     [](uint8_t c) { return c != ' '; });
}

uint32_t arena_size(const Options& options) {
  return std::min(options.store_bytes, MacroStore::kLargestUse);
}

class MutexBooks final : public BooksLock {
 public:
  void lock() override { mutex.lock(); }
  void unlock() override { mutex.unlock(); }
  std::mutex mutex;
};

}  // namespace

struct Resident::State {
  State(host::posix::Os& os, Options o)
      : options(std::move(o)),
        live_bytes(arena_size(options)),
        saved_bytes(arena_size(options)),
        live_arena(live_bytes),
        saved_arena(saved_bytes),
        store(live_arena),
        saved(saved_arena),
        files(os),
        logs(options),
        core(CoreParts{store, &saved, files, logs, options.fails, options.trace, &books, &runs}) {}

  Options options;
  // The store, its holder and the played log; held by the calls that use
  // the store, never across file I/O.
  std::mutex mutex;
  // The trace and the --fail counts; held for a moment by every call
  // when there are any.
  MutexBooks books;
  std::condition_variable store_free;
  int waiting = 0;  // calls asleep until the store is free
  std::vector<uint8_t> live_bytes;
  std::vector<uint8_t> saved_bytes;
  BufferArena live_arena;
  BufferArena saved_arena;
  MacroStore store;
  MacroStore saved;
  PosixFiles files;
  Logs logs;
  TerminalRuns runs;
  ResidentCore core;
  std::set<SessionData*> sessions;
  // Calls that set a slot: a load of the same file changes the count.
  uint32_t store_changes = 0;
  std::multiset<int> terminals;  // waiting in store_image_after

  void wake_waiters() {
    if (waiting > 0 && !core.store_held()) store_free.notify_all();
  }
  void release(SessionData& session) {
    core.release(session.client);
    sessions.erase(&session);
    wake_waiters();
  }
};

namespace {

bool parse_number(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= max;
}

bool parse_service(const std::string& text, uint16_t& number) {
  for (const protocol::ServiceInfo& s : protocol::kNamedServices) {
    if (text == s.name) {
      number = s.number;
      return true;
    }
  }
  uint64_t value = 0;
  const std::string prefix = "Service";
  const bool named = text.compare(0, prefix.size(), prefix) == 0;
  if (!parse_number(named ? text.substr(prefix.size()) : text, 0xFFFF, value)) return false;
  number = static_cast<uint16_t>(value);
  return !named || service_name(number) == text;
}

// Lower-case hex of bytes, "" for none.
std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// A JSON string whose characters stand for the bytes one by one.
std::string json_string(const uint8_t* bytes, size_t length) {
  std::string text = "\"";
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b == '"' || b == '\\') {
      text += '\\';
      text += static_cast<char>(b);
    } else if (b < 0x20 || b >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      text += escape;
    } else {
      text += static_cast<char>(b);
    }
  }
  return text + "\"";
}

keys::MacroRecord record_of(const SlotCopy& slot) {
  return {slot.description, slot.key, slot.body};
}

// The slots up to the last one that holds anything; an empty one before it
// stays, so that every macro keeps its slot number.
int shown_slots(const StoreCopy& store, SlotsShown shown) {
  if (shown == SlotsShown::kAll) return protocol::kSlotCount;
  int count = protocol::kSlotCount;
  while (count > 0 && keys::is_empty_macro(record_of(store.slots[static_cast<size_t>(count - 1)])))
    --count;
  return count;
}

// One line whatever the body holds; what the notation cannot give is shown
// in hex.
void played_body(keys::Sink& out, const std::vector<uint8_t>& body) {
  if (keys::write_body(body, out, keys::Layout::kOneLine)) return;
  out.write("(cannot be written in the macro notation: ");
  out.write(hex_bytes(body));
  out.put(')');
}

}  // namespace

void write_memory_image(uint8_t* image) {
  std::memset(image, 0, protocol::kConventionalSize);
  uint8_t* block = image + uint32_t{kSignatureParagraph} * protocol::kParagraph;
  block[0] = protocol::kSignatureHead;
  std::memcpy(block + 1, protocol::kSignatureTail, sizeof protocol::kSignatureTail);
  uint8_t* entry = block + protocol::kSignatureEntryOffset;
  entry[0] = static_cast<uint8_t>(kEntryOffset);
  entry[1] = static_cast<uint8_t>(kEntryOffset >> 8);
  entry[2] = static_cast<uint8_t>(kEntrySegment);
  entry[3] = static_cast<uint8_t>(kEntrySegment >> 8);
}

bool parse_fail_rule(const std::string& text, FailRule& rule) {
  const size_t first = text.find(':');
  if (first == std::string::npos) return false;
  const size_t second = text.find(':', first + 1);
  if (second == std::string::npos) return false;
  uint64_t nth = 0, status = 0;
  FailRule parsed;
  if (!parse_service(text.substr(0, first), parsed.service)) return false;
  if (!parse_number(text.substr(first + 1, second - first - 1), 0xFFFFFFFF, nth) || nth == 0)
    return false;
  if (!parse_number(text.substr(second + 1), 0xFFFF, status)) return false;
  parsed.nth = static_cast<uint32_t>(nth);
  parsed.status = static_cast<uint16_t>(status);
  rule = parsed;
  return true;
}

std::string service_name(uint16_t number) {
  const protocol::ServiceInfo* service = protocol::named_service(number);
  return service != nullptr ? service->name : "Service" + std::to_string(number);
}

Session::Session(std::unique_ptr<detail::SessionData> data) : data_(std::move(data)) {}

Session::~Session() {
  if (data_ && data_->resident != nullptr) data_->resident->release(*this);
}

Resident::Resident(host::posix::Os& host, Options options)
    : state_(std::make_unique<State>(host, std::move(options))) {}

Resident::~Resident() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  while (!state_->sessions.empty()) {
    SessionData* session = *state_->sessions.begin();
    state_->release(*session);
    session->resident = nullptr;
  }
}

std::unique_ptr<Session> Resident::open_session(int directory_fd, int root_fd, int terminal) {
  auto data = std::make_unique<SessionData>();
  data->resident = this;
  std::lock_guard<std::mutex> lock(state_->mutex);
  data->client = state_->core.open_client();
  state_->runs.bind(data->client.number, terminal);
  state_->files.add_client(data->client.number, directory_fd, root_fd);
  state_->sessions.insert(data.get());
  return std::make_unique<Session>(std::move(data));
}

void Resident::dispatch(Session& session, binding::Registers& regs, uint8_t* segment,
                        const std::function<bool()>& alive) {
  MappedSegment client_segment(segment, binding::kClientDataSegment);
  Client& client = session.data().client;
  if (!uses_store(regs.bx)) {
    // Files, key codes, error texts: beside every other client's calls.
    state_->core.dispatch(client, regs, client_segment);
    return;
  }
  std::unique_lock<std::mutex> lock(state_->mutex);
  const uint16_t service = regs.bx;
  if (service == protocol::kMacroSetDescription || service == protocol::kMacroSetBody)
    ++state_->store_changes;
  while (state_->core.dispatch(client, regs, client_segment) == Outcome::kWait) {
    ++state_->waiting;
    // Woken when the store is free, and now and then to see whether the
    // client is still there: one that went away gives up its place and,
    // once the daemon sees its hangup, its files.
    if (alive)
      state_->store_free.wait_for(lock, kWaiterCheck);
    else
      state_->store_free.wait(lock);
    --state_->waiting;
    if (alive && !alive()) {
      regs.ax = protocol::kNoSuchService;
      regs.bx = 0;
      break;
    }
  }
  state_->wake_waiters();
}

int Resident::waiting_for_store() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->waiting;
}

void Resident::release(Session& session) {
  SessionData& data = session.data();
  if (data.client.released) return;
  // Closing writes what is pending: its files go first, outside the store's
  // lock, and the core's release finds none left.
  state_->files.release(data.client.number);
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->release(data);
}

std::string Resident::store_image_after(const std::string& known,
                                        const std::function<bool()>& alive, int terminal) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->terminals.insert(terminal);
  std::string image;
  for (;;) {
    if (state_->runs.waiting_for(terminal)) {
      image = kRunsAnswer + state_->runs.take(terminal);
      break;
    }
    if (!state_->core.store_held()) {
      image = store_image(state_->store, state_->store_changes);
      if (image_digest(image) != known) {
        image.insert(0, kStoreAnswer);
        break;
      }
    }
    ++state_->waiting;
    state_->store_free.wait_for(lock, kWaiterCheck);
    --state_->waiting;
    if (!alive()) {
      image.clear();
      break;
    }
  }
  state_->terminals.erase(state_->terminals.find(terminal));
  return image;
}

std::vector<int> Resident::terminals() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return {state_->terminals.begin(), state_->terminals.end()};
}

std::string Resident::slots_text(SlotsShown shown) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  const StoreCopy store = copy_of(state_->store);
  lock.unlock();
  keys::StringSink out;
  keys::write_file_comment(out, store.file_name);
  const int count = shown_slots(store, shown);
  for (int i = 0; i < count; ++i)
    keys::write_macro(out, record_of(store.slots[static_cast<size_t>(i)]));
  if (out.text().size() > keys::kMacroSourceSize) keys::write_length_note(out, out.text().size());
  return out.text();
}

std::string Resident::slots_json() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  const StoreCopy store = copy_of(state_->store);
  lock.unlock();
  std::string text = "{\"file\": " + json_string(store.file_name.data(), store.file_name.size());
  text += ", \"slots\": [";
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    const SlotCopy& slot = store.slots[static_cast<size_t>(i)];
    if (i > 0) text += ", ";
    text += "{\"slot\": " + std::to_string(i);
    text += ", \"description\": " + json_string(slot.description.data(), slot.description.size());
    text += ", \"key\": " + std::to_string(slot.key);
    text += ", \"body\": \"" + hex_bytes(slot.body) + "\"}";
  }
  return text + "]}\n";
}

std::string Resident::trace_text() {
  std::unique_lock<std::mutex> lock(state_->books.mutex);
  const std::vector<TraceEntry> trace(state_->logs.trace.begin(), state_->logs.trace.end());
  lock.unlock();
  std::string text;
  for (const TraceEntry& entry : trace) {
    text += std::to_string(entry.number) + " " + service_name(entry.number);
    for (size_t i = 0; i < entry.count; ++i) text += " " + std::to_string(entry.args[i]);
    text += "\n";
  }
  return text;
}

void Resident::record_hot_key_run(int slot) {
  if (!MacroStore::is_slot(slot)) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->logs.record_hot_key_run(slot, state_->store);
}

void Resident::record_dropped_run(int slot) {
  if (!MacroStore::is_slot(slot)) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->logs.record_dropped_run(slot);
}

std::string Resident::played_text(BodyForm form) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  const std::vector<PlayedEntry> played(state_->logs.played.begin(), state_->logs.played.end());
  lock.unlock();
  keys::StringSink out;
  for (const PlayedEntry& entry : played) {
    out.write(machine::played_mark(entry.kind));
    out.write(std::to_string(entry.slot));
    if (entry.kind == machine::PlayedKind::kDropped) {
      out.put('\n');
      continue;
    }
    out.put(' ');
    if (form == BodyForm::kHex)
      out.write(hex_bytes(entry.body));
    else
      played_body(out, entry.body);
    out.put('\n');
  }
  return out.text();
}

StoreUse Resident::store_use() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const MacroStore& store = state_->store;
  StoreUse use{store.used(), arena_size(state_->options), 0};
  for (int i = 0; i < protocol::kSlotCount; ++i)
    if (is_filled(store.slot(i))) ++use.filled_slots;
  return use;
}

LogUse Resident::log_use() {
  LogUse use;
  {
    std::lock_guard<std::mutex> lock(state_->books.mutex);
    use.trace_records = state_->logs.trace.size();
  }
  std::lock_guard<std::mutex> lock(state_->mutex);
  use.played_records = state_->logs.played.size();
  use.played_bytes = state_->logs.played_bytes();
  return use;
}

}  // namespace halyard
