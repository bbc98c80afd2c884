// PBKCONV run in-process against the real resident, through a local link,
// with its files in a directory of the rig's own and a scripted console.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "halyard/posix/resident.h"
#include "pbkconv/posix/phone_book.h"
#include "tests/support/resident_link.h"

namespace pbkconv_test {

// One service call as the resident recorded it.
struct Call {
  int number = 0;
  std::vector<int> args;
};

class Rig {
 public:
  explicit Rig(std::vector<halyard::FailRule> fails = {});
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // One program run: a fresh binding, a fresh session, a fresh console.
  int run(const std::vector<std::string>& args, const std::string& console_input = "");
  // Converts in.txt, holding input, to out.pbk without questions.
  int convert(const std::string& input, const std::string& mode = "y");
  // out.pbk read back and checked.
  pbkconv::CheckedBook checked() const;
  // out.pbk's book; a damaged file fails the test with its problem.
  pbkconv::PhoneBook book() const;
  // From the next run on, the resident is lost at the nth far call of a
  // run (0: never).
  void lose_resident_at(uint32_t nth) { lose_at_ = nth; }
  // Far calls that the last run's binding made.
  uint32_t far_calls() const { return far_calls_; }

  // Console output of the last run.
  const std::string& out() const { return out_; }
  // Calls of every run so far.
  std::vector<Call> calls();
  // Only the calls of one service.
  std::vector<Call> calls(int number);

  void put(const std::string& name, const std::string& contents) const {
    local_.dir().write(name, contents);
  }
  std::string get(const std::string& name) const { return local_.dir().read(name); }
  bool exists(const std::string& name) const { return local_.dir().exists(name); }
  const std::string& dir() const { return local_.dir().path(); }

  // For tests of the parts: a binding whose resident works in the rig's
  // directory. Valid until the next run or the rig's end.
  binding::Binding& open_binding();

 private:
  void close_session();

  support::LocalResident local_;
  std::unique_ptr<support::ResidentLink> link_;
  std::unique_ptr<binding::Binding> binding_;
  std::string out_;
  uint32_t lose_at_ = 0;
  uint32_t far_calls_ = 0;
};

// Success for a sound book; otherwise a failure that says what is wrong.
::testing::AssertionResult is_sound(const pbkconv::CheckedBook& checked);

// The entries' texts, in input order (by first block).
std::vector<std::string> texts_in_input_order(const pbkconv::PhoneBook& book);
// The entries' first lines, in index order.
std::vector<std::string> first_lines(const pbkconv::PhoneBook& book);

// Little-endian word of a byte string.
inline int word(const std::string& bytes, size_t offset) {
  return static_cast<uint8_t>(bytes.at(offset)) | static_cast<uint8_t>(bytes.at(offset + 1)) << 8;
}

}  // namespace pbkconv_test
