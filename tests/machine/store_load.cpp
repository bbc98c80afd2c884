// Filling the test store through KEYSTOW's compiler.
#include "store_fixture.h"
#include "tests/keystow/harness.h"

namespace machine::testing {

void TestStore::load(const std::string& macros) {
  keystow::testing::LoaderSetup loader;
  loader.compile(macros);
  for (int i = 0; i < protocol::kSlotCount; ++i) {
    const keystow::testing::StoredSlot& s = loader.slot(i);
    set(i, s.description, s.key, s.body);
  }
}

}  // namespace machine::testing
