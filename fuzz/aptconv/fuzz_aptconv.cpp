// Fuzz target for APTCONV's weekly reader and conversion.
// The input is the contents of a weekly data file. Every input must give
// either an appointment file of exactly 4 + 56 * M bytes, equal to the one
// computed independently below, or "Error in reading .DAT file"; never a crash.
//
// Each input is run twice: on bytes in memory (the reader alone), and as a
// real file through the whole program in a private directory.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "aptconv/aptconv.h"
#include "aptconv/weekly.h"
#include "host/posix/posix_host.h"
#include "host/posix/refusing_os.h"
#include "tests/aptconv/memory_source.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_aptconv: %s\n", what);
  std::abort();
}

// What the file must give, computed without the program's reader.
struct Expected {
  bool error = false;
  std::string apt;
};

Expected expected_for(const uint8_t* data, size_t size) {
  Expected e;
  if (size < 4) {
    e.error = true;
    return e;
  }
  e.apt.assign(reinterpret_cast<const char*>(data), 4);
  for (size_t k = 0; k < size / 56; ++k) {
    size_t place = 4 + 56 * k;
    if (place + 51 > size) {  // the drop mark is not all there
      e.error = true;
      return e;
    }
    const uint8_t* r = data + place;
    if (r[47] | r[48] | r[49] | r[50]) continue;
    if (place + 56 > size) {  // a kept record that is not all there
      e.error = true;
      return e;
    }
    e.apt.append(reinterpret_cast<const char*>(r), 43);
    e.apt.push_back('\0');
    e.apt.append(reinterpret_cast<const char*>(r + 43), 12);
  }
  return e;
}

// The real system, with its console collected and fsync skipped (speed).
class FuzzOs final : public host::posix::RefusingOs {
 public:
  explicit FuzzOs(host::posix::Os& real) : real_(real) {}
  std::string output;

  host::posix::SysResult open(int d, const char* p, int f, int m) override {
    return real_.open(d, p, f, m);
  }
  host::posix::SysResult read(int fd, void* b, size_t n) override { return real_.read(fd, b, n); }
  host::posix::SysResult write(int fd, const void* b, size_t n) override {
    return real_.write(fd, b, n);
  }
  host::posix::SysResult seek(int fd, int64_t o, int w) override { return real_.seek(fd, o, w); }
  host::posix::SysResult sync(int) override { return host::posix::SysResult{}; }
  host::posix::SysResult truncate(int fd, int64_t length) override {
    return real_.truncate(fd, length);
  }
  host::posix::SysResult close(int fd) override { return real_.close(fd); }
  host::posix::SysResult unlink(int d, const char* p) override { return real_.unlink(d, p); }
  host::posix::SysResult rename(int d, const char* f, const char* t) override {
    return real_.rename(d, f, t);
  }
  host::posix::SysResult stat(int d, const char* p, host::posix::FileStatus& s) override {
    return real_.stat(d, p, s);
  }
  host::posix::SysResult fstat(int fd, host::posix::FileStatus& s) override {
    return real_.fstat(fd, s);
  }
  host::posix::SysResult shared_create(size_t n) override { return real_.shared_create(n); }
  host::posix::SysResult map(int fd, size_t n, bool w) override { return real_.map(fd, n, w); }
  void unmap(void* a, size_t n) override { real_.unmap(a, n); }
  host::posix::SysResult console_write(const void* b, size_t n) override {
    output.append(static_cast<const char*>(b), n);
    return host::posix::SysResult{static_cast<int64_t>(n), 0};
  }
  host::posix::SysResult console_read(void*, size_t) override {
    return host::posix::SysResult{0, 0};
  }
  bool console_is_terminal() override { return false; }
  void console_raw() override {}
  void console_cooked() override {}
  int64_t monotonic_ns() override { return real_.monotonic_ns(); }

 private:
  host::posix::Os& real_;
};

std::string private_directory;

// Removes the private directory and what the last run left in it.
void remove_private_directory() {
  ::unlink((private_directory + "/WEEKLY.DAT").c_str());
  ::unlink((private_directory + "/WEEKLY.APT").c_str());
  ::rmdir(private_directory.c_str());
}

// Makes a private directory the current one for one run; the directory of
// the fuzzer (corpus paths may be relative) is restored by the destructor.
class InPrivateDirectory {
 public:
  InPrivateDirectory() {
    if (private_directory.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-aptconv-XXXXXX";
      if (::mkdtemp(pattern.data()) == nullptr) fail("no private directory");
      private_directory = pattern;
      std::atexit(remove_private_directory);
    }
    previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous_ < 0 || ::chdir(private_directory.c_str()) != 0) fail("cannot change directory");
  }
  ~InPrivateDirectory() {
    if (::fchdir(previous_) != 0) fail("cannot change back");
    ::close(previous_);
  }
  InPrivateDirectory(const InPrivateDirectory&) = delete;
  InPrivateDirectory& operator=(const InPrivateDirectory&) = delete;

 private:
  int previous_ = -1;
};

void write_file(const char* name, const uint8_t* data, size_t size) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot write the input file");
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) fail("cannot write the input file");
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

std::string read_file(const char* name, bool& exists) {
  std::string contents;
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  exists = fd >= 0;
  if (fd < 0) return contents;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    contents.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return contents;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Expected expected = expected_for(data, size);

  // The reader and the conversion on bytes in memory.
  {
    aptconv_test::MemorySource source(host::system_host(), data, size);
    aptconv::Image image(host::system_host());
    aptconv::ReadError error = aptconv::read_weekly(source, image);
    if (error == aptconv::ReadError::kNone) {
      if (expected.error) fail("memory: read succeeded where it must fail");
      if (image.used() != 4 + 56 * image.kept) fail("memory: wrong length");
      if (image.kept > size / 56) fail("memory: more records kept than places");
      if (image.used() > image.capacity()) fail("memory: image overrun");
      aptconv::convert_image(image);
      std::string apt(image.used(), '\0');
      host::system_host().block_get(image.block(), 0, apt.data(), apt.size());
      if (apt != expected.apt) fail("memory: wrong appointment file");
    } else {
      if (error != aptconv::ReadError::kRead) fail("memory: unexpected failure");
      if (!expected.error) fail("memory: read failed where it must succeed");
      if (aptconv::read_message(error) != "Error in reading .DAT file")
        fail("memory: wrong message");
    }
  }

  // Then the whole program on a real file, WEEKLY.APT in the current directory.
  InPrivateDirectory in_private_directory;
  write_file("WEEKLY.DAT", data, size);
  ::unlink("WEEKLY.APT");
  FuzzOs fuzz_os(host::posix::system_os());
  host::posix::PosixHost fuzz_host(fuzz_os);
  const char* const args[] = {"WEEKLY.DAT"};
  int status = aptconv::run(fuzz_host, host::Args(args));
  bool exists = false;
  std::string apt = read_file("WEEKLY.APT", exists);
  if (expected.error) {
    if (status != 1) fail("run: wrong status for a failure");
    if (fuzz_os.output != "Error in reading .DAT file\n") fail("run: wrong failure message");
    if (exists) fail("run: WEEKLY.APT left behind by a failed run");
  } else {
    if (status != 0) fail("run: wrong status for a success");
    if (fuzz_os.output != "Conversion done: weekly.apt created\n") fail("run: wrong message");
    if (!exists || apt != expected.apt) fail("run: wrong WEEKLY.APT");
    if ((apt.size() - 4) % 56 != 0) fail("run: WEEKLY.APT not 4 + 56 * M bytes");
  }
  return 0;
}
