#include "halyard/resident.h"

#include <cstdio>
#include <cstring>

#include "halyard/service_call.h"
#include "halyard/status.h"
#include "keys/string_sink.h"

namespace halyard {

using detail::Call;
using detail::Core;
using detail::SessionData;

struct Resident::State : Core {
  using Core::Core;
};

namespace {

struct ServiceInfo {
  uint16_t number;
  const char* name;
  uint8_t argument_count;
  detail::Handler handler;
};

constexpr uint16_t kFileReadNumber = 10;
constexpr uint16_t kFileCloseNumber = 14;

constexpr ServiceInfo kServices[] = {
    {6, "FileOpen", 5, detail::FileOpen},
    {8, "FileCreateNew", 5, detail::FileCreateNew},
    {9, "FileCreate", 5, detail::FileCreate},
    {kFileReadNumber, "FileRead", 5, detail::FileRead},
    {11, "FileWrite", 4, detail::FileWrite},
    {12, "FileSeek", 4, detail::FileSeek},
    {13, "FileTell", 2, detail::FileTell},
    {kFileCloseNumber, "FileClose", 1, detail::FileClose},
    {23, "ErrorText", 4, detail::ErrorText},
    {27, "FileDelete", 3, detail::FileDelete},
    {29, "ClientEnter", 0, detail::ClientEnter},
    {30, "ClientLeave", 0, detail::ClientLeave},
    {72, "MacroGetDescription", 4, detail::MacroGetDescription},
    {73, "MacroSetDescription", 3, detail::MacroSetDescription},
    {75, "MacroSetBody", 3, detail::MacroSetBody},
    {78, "MacroRun", 1, detail::MacroRun},
    {81, "KeyCharForScan", 1, detail::KeyCharForScan},
    {82, "KeyCodeFor", 1, detail::KeyCodeFor},
    {117, "MacroLoadNotice", 0, detail::MacroLoadNotice},
};

constexpr size_t kTableSize = 128;

const ServiceInfo* find_service(uint16_t number) {
  static const auto table = [] {
    std::array<const ServiceInfo*, kTableSize> t{};
    for (const ServiceInfo& s : kServices) t[s.number] = &s;
    return t;
  }();
  return number < kTableSize ? table[number] : nullptr;
}

// The argument words at SS:SP + 8; false when the frame lies outside the
// client's segment.
bool read_frame(Call& call, const binding::Registers& regs, size_t count) {
  if (regs.ss != binding::kClientDataSegment || regs.ds != binding::kClientDataSegment)
    return false;
  const uint32_t base = uint32_t{regs.sp} + binding::kFirstArgumentOffset;
  if (!binding::Segment::fits(base, static_cast<uint32_t>(2 * count))) return false;
  for (size_t i = 0; i < count; ++i)
    call.arg[i] = call.segment.word(static_cast<uint16_t>(base + 2 * i));
  return true;
}

const FailRule* due_failure(Core& core, uint16_t number) {
  auto it = core.calls.find(number);
  if (it == core.calls.end()) return nullptr;
  const uint64_t nth = ++it->second;
  for (const FailRule& rule : core.options.fails)
    if (rule.service == number && rule.nth == nth) return &rule;
  return nullptr;
}

// A call that a --fail rule answers: nothing happens, except that a close
// still closes and a read still reports its count, 0.
uint16_t fail_call(Call& call, uint16_t number, bool frame_ok, uint16_t status) {
  if (frame_ok && number == kFileCloseNumber) detail::close_file(call, call.arg[0]);
  if (frame_ok && number == kFileReadNumber && detail::near_fits(call.arg[4], 2))
    call.segment.set_word(call.arg[4], 0);
  return status;
}

uint16_t serve(Call& call, const binding::Registers& regs) {
  const uint16_t number = regs.bx;
  const ServiceInfo* service = find_service(number);
  const size_t count = service != nullptr ? service->argument_count : 0;
  const bool frame_ok = read_frame(call, regs, count);
  if (call.core.options.trace)
    call.core.trace.push_back({number, static_cast<uint8_t>(frame_ok ? count : 0), call.arg});
  if (call.session.released) return kNoSuchService;
  if (const FailRule* rule = due_failure(call.core, number))
    return fail_call(call, number, frame_ok, rule->status);
  if (service == nullptr) return kNoSuchService;
  if (!frame_ok) return kBadPointer;
  return service->handler(call);
}

void release_locked(Core& core, SessionData& session) {
  if (session.released) return;
  session.released = true;
  // Nobody is left to hear how the closes went.
  for (auto& [serial, file] : session.files) file->close();
  session.files.clear();
  if (core.store_owner == &session) {
    core.store_owner = nullptr;
    core.store_free.notify_all();
  }
  if (session.directory_fd >= 0) core.host.close(session.directory_fd);
  session.directory_fd = -1;
  core.sessions.erase(&session);
}

// Ten digits at most, so the sum cannot overflow 64 bits and one check against max at the end is
// enough. Leading zeros count as digits, and signs and spaces are refused. On failure value may
// already have been changed.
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
  for (const ServiceInfo& s : kServices) {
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

// For a person: printable characters as they are, others as \xNN.
std::string readable(const uint8_t* bytes, size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '\\') {
      text += static_cast<char>(bytes[i]);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", bytes[i]);
      text += escape;
    }
  }
  return text;
}

std::string slot_text(int number, const MacroSlot& slot) {
  size_t length = kDescriptionSize;
  while (length > 0 && slot.description[length - 1] == ' ') --length;
  char head[32];
  std::snprintf(head, sizeof head, "Slot %2d  key ", number);
  std::string text = head;
  text += slot.key == 0xFFFF ? "(none)" : keys::key_name_string(slot.key);
  text += "  \"" + readable(slot.description.data(), length) + "\"\n";
  if (slot.body.empty()) return text + "    (no body)\n";
  const std::string body = keys::body_string(slot.body);
  text += "    ";
  for (char c : body) text += c == '\n' ? std::string("\n    ") : std::string(1, c);
  return text + "\n";
}

}  // namespace

void write_memory_image(uint8_t* image) {
  static constexpr uint8_t kSignature[8] = {'P', 'i', 'N', 'w', 'H', 'e', 'E', 'l'};
  std::memset(image, 0, binding::kConventionalSize);
  uint8_t* block = image + uint32_t{kSignatureParagraph} * binding::kParagraph;
  std::memcpy(block, kSignature, sizeof kSignature);
  block[8] = static_cast<uint8_t>(kEntryOffset);
  block[9] = static_cast<uint8_t>(kEntryOffset >> 8);
  block[10] = static_cast<uint8_t>(kEntrySegment);
  block[11] = static_cast<uint8_t>(kEntrySegment >> 8);
}

// The form is service:nth:status, so "300:2:5" makes the second call of service 300 the one meant,
// with status 5. An nth of 0 is refused, and a third colon fails as part of the status number.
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
  // Assigned only once all three parts are good, so a refused text leaves the caller's rule as it
  // was.
  rule = parsed;
  return true;
}

std::string service_name(uint16_t number) {
  const ServiceInfo* service = find_service(number);
  return service != nullptr ? service->name : "Service" + std::to_string(number);
}

Session::Session(std::unique_ptr<detail::SessionData> data) : data_(std::move(data)) {}

// The resident pointer is null when the resident was destroyed first; there is then nothing left
// to release.
Session::~Session() {
  if (data_ && data_->resident != nullptr) data_->resident->release(*this);
}

Resident::Resident(host::posix::Os& host, Options options)
    : state_(std::make_unique<State>(host, std::move(options))) {
  for (const FailRule& rule : state_->options.fails) state_->calls[rule.service] = 0;
}

Resident::~Resident() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  while (!state_->sessions.empty()) {
    SessionData* session = *state_->sessions.begin();
    release_locked(*state_, *session);
    session->resident = nullptr;
  }
}

std::unique_ptr<Session> Resident::open_session(int directory_fd) {
  auto data = std::make_unique<SessionData>();
  data->resident = this;
  data->directory_fd = directory_fd;
  std::lock_guard<std::mutex> lock(state_->mutex);
  data->number = ++state_->next_session;
  state_->sessions.insert(data.get());
  return std::make_unique<Session>(std::move(data));
}

void Resident::dispatch(Session& session, binding::Registers& regs, uint8_t* segment) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  Call call{*state_, session.data(), binding::Segment(segment), lock};
  regs.ax = serve(call, regs);
  regs.bx = 0;
}

void Resident::release(Session& session) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  release_locked(*state_, session.data());
}

std::string Resident::slots_text() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const MacroStore& store = state_->store;
  std::string text =
      "File: \"" + readable(store.file_name().data(), store.file_name().size()) + "\"\n";
  for (int i = 0; i < kSlotCount; ++i) text += slot_text(i, store.slot(i));
  return text;
}

std::string Resident::slots_json() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const MacroStore& store = state_->store;
  std::string text =
      "{\"file\": " + json_string(store.file_name().data(), store.file_name().size());
  text += ", \"slots\": [";
  for (int i = 0; i < kSlotCount; ++i) {
    const MacroSlot& slot = store.slot(i);
    if (i > 0) text += ", ";
    text += "{\"slot\": " + std::to_string(i);
    text += ", \"description\": " + json_string(slot.description.data(), kDescriptionSize);
    text += ", \"key\": " + std::to_string(slot.key);
    text += ", \"body\": \"" + hex_bytes(slot.body) + "\"}";
  }
  return text + "]}\n";
}

std::string Resident::trace_text() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::string text;
  for (const detail::TraceEntry& entry : state_->trace) {
    text += std::to_string(entry.number) + " " + service_name(entry.number);
    for (size_t i = 0; i < entry.count; ++i) text += " " + std::to_string(entry.args[i]);
    text += "\n";
  }
  return text;
}

std::string Resident::played_text() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::string text;
  for (const detail::PlayedEntry& entry : state_->played)
    text += std::to_string(entry.slot) + " " + hex_bytes(entry.body) + "\n";
  return text;
}

}  // namespace halyard
