// Pieces for running a macro program in-process: its arguments as main
// hands them over, and a resident that goes away in the middle of a run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "binding/link.h"
#include "host/host.h"

namespace keystow::testing {

class ArgList {
 public:
  explicit ArgList(const std::vector<std::string>& args) : args_(args) {
    for (const std::string& a : args_) pointers_.push_back(a.c_str());
  }
  host::Args args() const { return host::Args(pointers_.data(), pointers_.size()); }

 private:
  std::vector<std::string> args_;
  std::vector<const char*> pointers_;
};

// A link whose resident answers a given number of calls and is gone from
// then on: every later far call reports that nobody answered.
class LosingLink final : public binding::Link {
 public:
  LosingLink(binding::Link& inner, int answered) : inner_(inner), left_(answered) {}

  uint8_t* segment() override { return inner_.segment(); }
  bool read_conventional(uint32_t at, std::span<uint8_t> out) override {
    return inner_.read_conventional(at, out);
  }
  bool far_call(binding::Registers& regs) override {
    if (left_ <= 0) return false;
    --left_;
    return inner_.far_call(regs);
  }

 private:
  binding::Link& inner_;
  int left_;
};

}  // namespace keystow::testing
