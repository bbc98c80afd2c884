/*
 * Plays the resident's side of the service calls in memory. The link hands each call to
 * operator(), which takes the service number from BX and the argument words from the stack,
 * records them, and puts the reply in AX. Opening a file selects it and resets the position that
 * seek, tell and read then share, so a test must supply the file and the code must open it first.
 * Macro services fill the slots that tests inspect afterwards.
 */
#include "fake_resident.h"

#include <algorithm>

#include "keys/key_codes.h"
#include "protocol/layout.h"
#include "protocol/services.h"
#include "protocol/status.h"
#include "tests/support/resident_link.h"

namespace keystow::testing {
namespace {

// A service without a table entry yields no arguments, so its call is recorded with an empty list.
unsigned argument_count(uint16_t service) {
  const protocol::ServiceInfo* info = protocol::named_service(service);
  return info != nullptr ? protocol::argument_words(*info) : 0;
}

std::string bytes_at(binding::Segment& s, uint16_t at, uint16_t length) {
  return std::string(reinterpret_cast<const char*>(s.at(at)), length);
}

}  // namespace

void FakeResident::operator()(binding::Registers& regs, uint8_t* segment) {
  binding::Segment s(segment);
  Call call{regs.bx, {}};
  for (unsigned i = 0; i < argument_count(regs.bx); ++i)
    call.args.push_back(
        s.word(static_cast<uint16_t>(regs.sp + protocol::kFirstArgumentOffset + 2 * i)));
  // Recorded before it is answered, so refused calls show up in the record too.
  calls.push_back(call);
  regs.ax = answer(call.service, call.args, s);
}

uint16_t FakeResident::answer(uint16_t service, const std::vector<uint16_t>& a,
                              binding::Segment& s) {
  switch (service) {
    case protocol::kFileOpen:
      return open(a, s);
    case protocol::kFileCreate:
      created.push_back(bytes_at(s, a[1], a[2]));
      return 0;
    case protocol::kFileRead:
      return read(a, s);
    case protocol::kFileSeek: {
      // The offset arrives low word first and is signed: the words 0xFFFF, 0xFFFF mean -1.
      const auto offset = static_cast<int32_t>(a[2] | static_cast<uint32_t>(a[3]) << 16);
      const auto size = static_cast<int32_t>(files[open_name_].size());
      // Origin 2 counts from the end of the file; other values are taken as counting from the
      // start.
      position_ = static_cast<uint32_t>(a[1] == 2 ? size + offset : offset);
      return 0;
    }
    case protocol::kFileTell:
      s.set_word(a[1], static_cast<uint16_t>(position_));
      s.set_word(static_cast<uint16_t>(a[1] + 2), static_cast<uint16_t>(position_ >> 16));
      return 0;
    case protocol::kMacroSetDescription: {
      if (a[0] >= protocol::kSlotCount) return protocol::kNoSuchService;
      slots[a[0]].description = bytes_at(s, a[1], protocol::kDescriptionSize);
      slots[a[0]].key = a[2];
      return 0;
    }
    case protocol::kMacroSetBody:
      return set_body(a, s);
    case protocol::kKeyCharForScan:
      // Here AX carries the result itself, not a status.
      return keys::key_char_for_scan(a[0]);
    case protocol::kKeyCodeFor:
      return keys::key_code_for(a[0]);
    default:
      return 0;
  }
}

uint16_t FakeResident::open(const std::vector<uint16_t>& a, binding::Segment& s) {
  const std::string name = bytes_at(s, a[1], a[2]);
  if (!files.count(name)) return protocol::kFileNotFound;
  open_name_ = name;
  position_ = 0;
  return 0;
}

uint16_t FakeResident::read(const std::vector<uint16_t>& a, binding::Segment& s) {
  const std::string& data = files[open_name_];
  // The inner minimum keeps the subtraction from wrapping when the position is past the end.
  // Asking for 100 bytes at position 10 of an 18-byte file gives 8.
  const size_t n = std::min<size_t>(a[3], data.size() - std::min<size_t>(position_, data.size()));
  std::copy_n(data.data() + position_, n, s.at(a[1]));
  position_ += static_cast<uint32_t>(n);
  s.set_word(a[4], static_cast<uint16_t>(n));
  return 0;
}

uint16_t FakeResident::set_body(const std::vector<uint16_t>& a, binding::Segment& s) {
  // Must come before the range check: slot -1 arrives as 65535 and would be refused there.
  if (a[0] == static_cast<uint16_t>(protocol::kFileNameSlot)) {
    file_name = bytes_at(s, a[1], a[2]);
    return protocol::kOk;
  }
  if (a[0] >= protocol::kSlotCount) return protocol::kNoRoom;
  // Leaves out the slot being written, because its old body is replaced. With room for 10 bytes
  // and 6 used elsewhere, a body of 4 fits and one of 5 is refused, keeping the old one.
  size_t used = 0;
  for (int i = 0; i < protocol::kSlotCount; ++i)
    if (i != a[0]) used += slots[i].body.size();
  if (used + a[2] > store_bytes) return protocol::kNoRoom;
  slots[a[0]].body.assign(s.at(a[1]), s.at(a[1]) + a[2]);
  return 0;
}

std::string FakeResident::order() const {
  std::string text;
  for (const Call& c : calls) {
    const protocol::ServiceInfo* info = protocol::named_service(c.service);
    text += (text.empty() ? "" : " ") +
            (info != nullptr ? std::string(info->name) : std::to_string(c.service));
  }
  return text;
}

std::vector<Call> FakeResident::calls_of(uint16_t service) const {
  std::vector<Call> found;
  for (const Call& c : calls)
    if (c.service == service) found.push_back(c);
  return found;
}

FakeSetup::FakeSetup() {
  // The callback holds this object's address, so a FakeSetup must stay where it was built.
  // Dispatcher and signature are in place before the binding is made on the link.
  link.set_dispatcher(
      [this](binding::Registers& regs, uint8_t* segment) { resident(regs, segment); });
  support::place_resident_signature(link);
  b = std::make_unique<binding::Binding>(link);
}

}  // namespace keystow::testing
