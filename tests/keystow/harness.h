// In-process set-ups for the loader's tests: a binding to a recording
// resident, the loader's workspace, and texts placed so that the sanitizer
// sees any read past their end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake_resident.h"
#include "host/posix/fake_host.h"
#include "keystow/keystow.h"
#include "keystow/source_text.h"
#include "keystow/token_reader.h"
#include "tests/support/arg_list.h"

namespace keystow::testing {

// A copy of a text in a buffer of exactly its size.
class ExactText {
 public:
  explicit ExactText(const std::string& text)
      : bytes_(std::make_unique<uint8_t[]>(text.size())), length_(text.size()) {
    std::copy(text.begin(), text.end(), bytes_.get());
  }
  SourceText source() const { return SourceText{bytes_.get(), length_}; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t length_;
};

// Reads tokens off one text.
struct TokenSetup {
  explicit TokenSetup(const std::string& source)
      : text(source), reader(*setup.b, this->text.source()) {}
  // Every token from the start to the end of the text.
  std::vector<uint16_t> all_codes();
  // KeyCodeFor arguments, in call order.
  std::vector<uint16_t> key_code_arguments() const;

  FakeSetup setup;
  ExactText text;
  TokenReader reader;
};

// The loader's workspace on a recording resident.
struct LoaderSetup {
  LoaderSetup() : ws(reserve_workspace(*setup.b)) {}
  // compile_macro_source over the text.
  int compile(const std::string& source);
  // keystow::run with these arguments.
  int run(const std::vector<std::string>& args);
  // keystow::run with a resident that is gone after answering that many
  // calls.
  int run_losing_after(int answered, const std::vector<std::string>& args);

  FakeSetup setup;
  host::FakeHost host;
  Workspace ws;
  FakeResident& resident() { return setup.resident; }
  const StoredSlot& slot(int i) { return setup.resident.slots[i]; }
};

}  // namespace keystow::testing
