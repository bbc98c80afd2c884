// A small recording resident for in-process tests: it answers the services
// that KEYSTOW calls as the stand-in does, keeps files in memory, and
// records every call with its argument words.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "binding/posix/local_link.h"
#include "protocol/layout.h"

namespace keystow::testing {

struct Call {
  uint16_t service = 0;
  std::vector<uint16_t> args;
};

struct StoredSlot {
  std::string description = std::string(protocol::kDescriptionSize, ' ');
  uint16_t key = protocol::kNoKey;
  std::vector<uint8_t> body;
};

class FakeResident {
 public:
  void operator()(binding::Registers& regs, uint8_t* segment);

  std::map<std::string, std::string> files;  // by name, as opened
  std::vector<std::string> created;          // FileCreate names
  std::vector<Call> calls;
  StoredSlot slots[protocol::kSlotCount];
  std::string file_name;       // slot -1
  size_t store_bytes = 65535;  // room for all bodies together

  // Service names in call order, blank-separated.
  std::string order() const;
  // Only the calls of one service.
  std::vector<Call> calls_of(uint16_t service) const;

 private:
  uint16_t answer(uint16_t service, const std::vector<uint16_t>& a, binding::Segment& s);
  uint16_t set_body(const std::vector<uint16_t>& a, binding::Segment& s);
  uint16_t open(const std::vector<uint16_t>& a, binding::Segment& s);
  uint16_t read(const std::vector<uint16_t>& a, binding::Segment& s);

  std::string open_name_;
  uint32_t position_ = 0;
};

// A binding on an in-process link to a FakeResident whose signature is in
// place.
struct FakeSetup {
  FakeSetup();
  FakeResident resident;
  binding::LocalLink link;
  std::unique_ptr<binding::Binding> b;
};

}  // namespace keystow::testing
