/*
 * Compiles a macro source into one in-process resident, compiles the text printed from that store
 * into a second one, and describes each slot that came back different. A Loader holds one resident
 * together with the binding through which the compiler calls it. The check uses two Loaders, so
 * nothing from the first store can leak into the second, and reads both stores through their JSON
 * form.
 */
#include "tests/halyard/round_trip.h"

#include <cstdlib>
#include <vector>

#include "binding/binding.h"
#include "binding/posix/local_link.h"
#include "host/posix/fake_host.h"
#include "keys/body_writer.h"
#include "keys/macro_text.h"
#include "keystow/macro_file.h"
#include "keystow/source_text.h"
#include "keystow/statement_compiler.h"
#include "protocol/layout.h"
#include "tests/keystow/reports.h"

namespace round_trip {

// Members are built in the order declared and destroyed in reverse: the session needs the
// resident, the binding needs the link, and the areas are reserved through the binding. The link's
// callback captures this, so a Parts must stay at one address; Loader keeps it on the heap.
struct Loader::Parts {
  Parts()
      : resident(host::posix::system_os(), halyard::Options{}),
        session(resident.open_session(host::posix::kCurrentDir)),
        link([this](binding::Registers& regs, uint8_t* segment) {
          resident.dispatch(*session, regs, segment);
        }),
        b(link) {
    halyard::write_memory_image(link.memory().data());
    areas.description = b.reserve(protocol::kDescriptionSize);
    areas.compiler.output = b.reserve(keystow::kOutputSize);
    areas.compiler.blank_description = b.reserve(protocol::kDescriptionSize);
  }

  halyard::Resident resident;
  std::unique_ptr<halyard::Session> session;
  binding::LocalLink link;
  binding::Binding b;
  keystow::MacroAreas areas;
  host::FakeHost console;
};

Loader::Loader() : parts_(std::make_unique<Parts>()) {}
// Defaulted here and not in the header, because deleting through the unique_ptr needs Parts to be
// a complete type.
Loader::~Loader() = default;

halyard::Resident& Loader::resident() {
  return parts_->resident;
}

int Loader::compile(std::string_view source) {
  source = source.substr(0, keystow::kSourceSize);
  // Exactly the text's size, so that the sanitizer sees a read past it.
  auto bytes = std::make_unique<uint8_t[]>(source.size());
  std::copy(source.begin(), source.end(), bytes.get());
  return keystow::compile_macro_source(parts_->b, parts_->console, parts_->areas,
                                       keystow::SourceText{bytes.get(), source.size()});
}

namespace {

// Each two digits make one byte, so "4142" gives 0x41 0x42. An odd last digit is dropped, and a
// pair that does not start with a hex digit makes stoi throw.
std::vector<uint8_t> from_hex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

keystow::testing::StoreReport store_of(halyard::Resident& resident) {
  keystow::testing::StoreReport report;
  // A report that does not parse would make the comparison meaningless, so the process stops here.
  if (!keystow::testing::parse_slots_json(resident.slots_json(), report)) std::abort();
  return report;
}

// Walks the slots of the first report and indexes the second alike, so the second must have at
// least as many. Differences add up over all slots; an empty result means none was found.
std::string compare(const keystow::testing::StoreReport& first,
                    const keystow::testing::StoreReport& second) {
  std::string difference;
  for (size_t i = 0; i < first.slots.size(); ++i) {
    const auto& a = first.slots[i];
    const auto& b = second.slots[i];
    keys::NullSink none;
    // The written text goes to a NullSink; only the answer whether the body can be written is
    // wanted.
    const bool writable = keys::write_body(from_hex(a.body), none, keys::Layout::kLines);
    const std::string body = writable ? a.body : "";
    const std::string slot = "slot " + std::to_string(i) + ": ";
    if (a.description != b.description)
      difference +=
          slot + "description \"" + a.description + "\" came back \"" + b.description + "\"\n";
    if (a.key != b.key)
      difference +=
          slot + "key " + std::to_string(a.key) + " came back " + std::to_string(b.key) + "\n";
    if (body != b.body) difference += slot + "body " + body + " came back " + b.body + "\n";
  }
  return difference;
}

}  // namespace

Outcome check(std::string_view source) {
  Loader first;
  first.compile(source);
  Outcome outcome;
  outcome.text = first.resident().slots_text();
  outcome.too_long = outcome.text.size() > keys::kMacroSourceSize;
  // The difference is left empty here too, so a caller must look at too_long before taking an
  // empty difference as a match. A text of exactly kMacroSourceSize still goes on.
  if (outcome.too_long) return outcome;
  Loader second;
  second.compile(outcome.text);
  outcome.difference = compare(store_of(first.resident()), store_of(second.resident()));
  return outcome;
}

}  // namespace round_trip
