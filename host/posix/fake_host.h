// The programs' host for tests: a PosixHost over a FakeOs, which fails the
// N-th call of any system operation and scripts the console.
#pragma once

#include <string>

#include "host/posix/fake_os.h"
#include "host/posix/posix_host.h"

namespace host {

class FakeHost final : public posix::PosixHost {
 public:
  explicit FakeHost(posix::Os& real = posix::system_os()) : PosixHost(fake_), fake_(real) {}

  posix::FakeOs& os() { return fake_; }
  // The nth call (from 1) of op answers the errno error and does nothing.
  void fail(posix::Op op, int nth, int error) { fake_.fail(op, nth, error); }
  int calls(posix::Op op) const { return fake_.calls(op); }
  void set_input(std::string input) { fake_.set_input(std::move(input)); }
  void set_terminal(bool terminal) { fake_.set_terminal(terminal); }
  const std::string& output() const { return fake_.output(); }
  int raw_depth() const { return fake_.raw_depth(); }

 private:
  posix::FakeOs fake_;
};

}  // namespace host
