// A program's arguments as main hands them over (without the program's
// name), built from strings for an in-process run.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

namespace support {

class ArgList {
 public:
  explicit ArgList(const std::vector<std::string>& args) : args_(args) {
    for (const std::string& a : args_) pointers_.push_back(a.c_str());
  }
  ArgList(const ArgList&) = delete;
  ArgList& operator=(const ArgList&) = delete;
  host::Args args() const { return host::Args(pointers_.data(), pointers_.size()); }

 private:
  std::vector<std::string> args_;
  std::vector<const char*> pointers_;
};

}  // namespace support
