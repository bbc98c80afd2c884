#include "tests/pbkconv/rig.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/posix/fake_host.h"
#include "pbkconv/pbkconv.h"

namespace pbkconv_test {
namespace {

std::string make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pbkconv-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

}  // namespace

Rig::Rig(std::vector<halyard::FailRule> fails)
    : dir_(make_temp_dir()),
      resident_(host::posix::system_os(),
                halyard::Options{.trace = true, .fails = std::move(fails)}) {}

Rig::~Rig() {
  close_session();
  std::filesystem::remove_all(dir_);
}

void Rig::close_session() {
  binding_.reset();
  if (session_) resident_.release(*session_);
  session_.reset();
  link_.reset();
}

binding::Binding& Rig::open_binding() {
  close_session();
  session_ = resident_.open_session(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY));
  link_ = std::make_unique<RigLink>(
      [this](binding::Registers& regs, uint8_t* segment) {
        resident_.dispatch(*session_, regs, segment);
      },
      lose_at_);
  halyard::write_memory_image(link_->memory().data());
  binding_ = std::make_unique<binding::Binding>(*link_);
  return *binding_;
}

int Rig::run(const std::vector<std::string>& args, const std::string& console_input) {
  binding::Binding& b = open_binding();
  host::FakeHost console;
  console.set_input(console_input);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const int status = pbkconv::run(b, console, argv);
  out_ = console.output();
  far_calls_ = link_->far_calls();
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
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first_block < b.first_block; });
  std::vector<std::string> texts;
  for (const auto& e : entries) texts.emplace_back(e.text.begin(), e.text.end());
  return texts;
}

std::vector<std::string> first_lines(const pbkconv::PhoneBook& book) {
  std::vector<std::string> lines;
  for (const auto& e : book.entries) lines.push_back(pbkconv::entry_lines(e.text).at(0));
  return lines;
}

std::vector<Call> Rig::calls() {
  std::vector<Call> calls;
  std::istringstream lines(resident_.trace_text());
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Call call;
    std::string name;
    fields >> call.number >> name;
    for (int arg; fields >> arg;) call.args.push_back(arg);
    calls.push_back(call);
  }
  return calls;
}

std::vector<Call> Rig::calls(int number) {
  std::vector<Call> chosen;
  for (const Call& call : calls())
    if (call.number == number) chosen.push_back(call);
  return chosen;
}

void Rig::put(const std::string& name, const std::string& contents) const {
  std::ofstream f(dir_ + "/" + name, std::ios::binary | std::ios::trunc);
  f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string Rig::get(const std::string& name) const {
  std::ifstream f(dir_ + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Rig::exists(const std::string& name) const {
  return std::filesystem::exists(dir_ + "/" + name);
}

}  // namespace pbkconv_test
