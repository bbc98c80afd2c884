// A macro store for the machine's tests: filled by KEYSTOW's compiler from a
// macro file, or slot by slot with bodies of a test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "halyard/core/macro_store.h"
#include "halyard/core/store_arena.h"

namespace machine::testing {

class TestStore {
 public:
  TestStore();
  // Loads what the loader compiles from the macro file into the store.
  void load(const std::string& macros);
  void set(int slot, const std::string& description, uint16_t key,
           const std::vector<uint8_t>& body);

  halyard::MacroStore& store() { return store_; }

 private:
  std::vector<uint8_t> bytes_;
  halyard::BufferArena arena_;
  halyard::MacroStore store_;
};

}  // namespace machine::testing
