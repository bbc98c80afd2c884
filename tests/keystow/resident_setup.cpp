/*
 * Runs the loader against a real resident held in the same process and hands back its store in
 * parsed form.
 */
#include "resident_setup.h"

#include "binding/binding.h"
#include "keystow/keystow.h"
#include "tests/support/arg_list.h"

namespace keystow::testing {

ResidentSetup::ResidentSetup(halyard::Options options) : local_(std::move(options)) {}

int ResidentSetup::run(const std::vector<std::string>& args) {
  // A new link for each run makes it a client of its own. It is declared before the binding, which
  // refers to it, and so outlives it.
  const std::unique_ptr<support::ResidentLink> link = local_.connect();
  binding::Binding b(*link);
  return keystow::run(b, console_, support::ArgList(args).args());
}

StoreReport ResidentSetup::store() {
  StoreReport report;
  parse_slots_json(resident().slots_json(), report);
  return report;
}

}  // namespace keystow::testing
