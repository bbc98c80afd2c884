/*
 * Runs the converter in-process and reads its results back for the tests. A run opens a new link
 * and binding to the one resident, which lives as long as the rig, hands them to the program with
 * a scripted console, and keeps the output and call count before closing both. Files and the
 * resident's trace therefore last from run to run, while the session does not. The free functions
 * turn a checked book into test results and plain lists of texts.
 */
#include "tests/pbkconv/rig.h"

#include <algorithm>

#include "host/posix/fake_host.h"
#include "pbkconv/pbkconv.h"
#include "tests/support/arg_list.h"
#include "tests/support/trace.h"

namespace pbkconv_test {

Rig::Rig(std::vector<halyard::FailRule> fails)
    : local_(halyard::Options{.trace = true, .fails = std::move(fails)}) {}

Rig::~Rig() {
  close_session();
}

// The binding was built on the link, so it must go first.
void Rig::close_session() {
  binding_.reset();
  link_.reset();
}

binding::Binding& Rig::open_binding() {
  close_session();
  link_ = local_.connect();
  // Losing the nth call means letting n - 1 through: 3 becomes 2, and 1 becomes 0.
  if (lose_at_ != 0) link_->lose_after(static_cast<int>(lose_at_) - 1);
  binding_ = std::make_unique<binding::Binding>(*link_);
  return *binding_;
}

int Rig::run(const std::vector<std::string>& args, const std::string& console_input) {
  binding::Binding& b = open_binding();
  host::FakeHost console;
  console.set_input(console_input);
  const int status = pbkconv::run(b, console, support::ArgList(args).args());
  out_ = console.output();
  // Must be read before the session closes, which destroys the link.
  far_calls_ = static_cast<uint32_t>(link_->far_calls());
  close_session();
  return status;
}

int Rig::convert(const std::string& input, const std::string& mode) {
  put("in.txt", input);
  return run({"in.txt", "out", mode});
}

pbkconv::CheckedBook Rig::checked() const {
  const std::string file = get("out.pbk");
  return pbkconv::read_phone_book(
      std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
}

pbkconv::PhoneBook Rig::book() const {
  // The local variable hides the method of the same name, so the call needs this.
  const pbkconv::CheckedBook checked = this->checked();
  EXPECT_TRUE(is_sound(checked));
  const auto* book = std::get_if<pbkconv::PhoneBook>(&checked);
  return book ? *book : pbkconv::PhoneBook{};
}

::testing::AssertionResult is_sound(const pbkconv::CheckedBook& checked) {
  if (const auto* damage = std::get_if<pbkconv::Damage>(&checked))
    return ::testing::AssertionFailure() << "damaged: " << damage->problem;
  return ::testing::AssertionSuccess();
}

std::vector<std::string> texts_in_input_order(const pbkconv::PhoneBook& book) {
  std::vector<pbkconv::PhoneBookEntry> entries = book.entries;
  // Sorts a copy, leaving the book in index order.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first_block < b.first_block; });
  std::vector<std::string> texts;
  for (const auto& e : entries) texts.emplace_back(e.text.begin(), e.text.end());
  return texts;
}

std::vector<std::string> first_lines(const pbkconv::PhoneBook& book) {
  std::vector<std::string> lines;
  // An entry without lines throws here and fails the test.
  for (const auto& e : book.entries) lines.push_back(pbkconv::entry_lines(e.text).at(0));
  return lines;
}

std::vector<Call> Rig::calls() {
  std::vector<Call> calls;
  // The trace belongs to the resident, so calls of earlier runs come along.
  for (const support::TraceLine& line : support::parse_trace(local_.resident().trace_text()))
    calls.push_back(Call{line.service, std::vector<int>(line.args.begin(), line.args.end())});
  return calls;
}

std::vector<Call> Rig::calls(int number) {
  std::vector<Call> chosen;
  for (const Call& call : calls())
    if (call.number == number) chosen.push_back(call);
  return chosen;
}

}  // namespace pbkconv_test
