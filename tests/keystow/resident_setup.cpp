#include "resident_setup.h"

#include <fcntl.h>

#include <cstdlib>

#include "binding/binding.h"
#include "binding/local_link.h"
#include "harness.h"
#include "keystow/keystow.h"

namespace keystow::testing {

ResidentSetup::ResidentSetup(halyard::Options options)
    : resident_(host::posix::system_os(), std::move(options)) {}

int ResidentSetup::run(const std::vector<std::string>& args) {
  host::posix::SysResult directory = host::posix::system_os().open(
      host::posix::kCurrentDir, dir_.path().c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (!directory.ok()) std::abort();
  auto session = resident_.open_session(static_cast<int>(directory.value));
  binding::LocalLink link([&](binding::Registers& regs, uint8_t* segment) {
    resident_.dispatch(*session, regs, segment);
  });
  halyard::write_memory_image(link.memory().data());
  binding::Binding b(link);
  const int status = keystow::run(b, console_, ArgList(args).args());
  resident_.release(*session);
  return status;
}

StoreReport ResidentSetup::store() {
  StoreReport report;
  parse_slots_json(resident_.slots_json(), report);
  return report;
}

}  // namespace keystow::testing
