// Whether `halyard slots` compiles back: a source is compiled by the
// loader's own compiler into a fresh resident, the store's text is
// compiled into another, and the two stores are compared.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "halyard/posix/resident.h"

namespace round_trip {

// A fresh resident in-process, with the macro compiler as its client.
class Loader {
 public:
  Loader();
  ~Loader();
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;

  // The loader's compile step over the text, cut to what the loader reads;
  // the number of slots filled.
  int compile(std::string_view source);
  halyard::Resident& resident();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

struct Outcome {
  std::string text;        // what `halyard slots` printed for the first store
  std::string difference;  // empty when the second store is the same
  bool too_long = false;   // the text is more than the loader reads
};

// A body that the text says it cannot write is expected back empty, and a
// text too long to be read whole is not compiled again.
Outcome check(std::string_view source);

}  // namespace round_trip
