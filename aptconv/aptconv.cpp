#include "aptconv/aptconv.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace aptconv {
namespace {

constexpr int kMaxTemporaryTries = 100;

// The appointment file being made: a new file beside "WEEKLY.APT" that
// replaces it only once it is safely on disk, so a failed run leaves an
// earlier "WEEKLY.APT" as it was and creates none.
struct Output {
  std::string temporary;
  int fd = -1;
};

// Step 4: makes sure that "WEEKLY.APT" can be written and opens the file
// that will receive the result. Nothing is written to "WEEKLY.APT" here.
bool create_output(host::posix::Os& host, Output& out) {
  // O_NONBLOCK: a FIFO of that name fails here instead of blocking.
  host::posix::SysResult check = host.open(host::posix::kCurrentDir, kOutputName, O_WRONLY | O_NONBLOCK, 0);
  int mode = 0666;
  if (check.ok()) {
    // The new file keeps the permissions of the one it replaces.
    host::posix::FileStatus status;
    if (host.fstat(static_cast<int>(check.value), status).ok()) mode = status.mode & 0777;
    (void)host.close(static_cast<int>(check.value));
  } else if (check.error != ENOENT) {
    return false;  // a directory, a file that may not be written, ...
  }

  const std::string stem = std::string(".") + kOutputName + "." + std::to_string(::getpid());
  for (int attempt = 0; attempt < kMaxTemporaryTries; ++attempt) {
    std::string name = stem + "." + std::to_string(attempt) + ".tmp";
    host::posix::SysResult r = host.open(host::posix::kCurrentDir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (r.ok()) {
      out.temporary = std::move(name);
      out.fd = static_cast<int>(r.value);
      return true;
    }
    if (r.error != EEXIST) break;
  }
  // Rewriting "WEEKLY.APT" itself could leave it half written.
  return false;
}

// Closes and removes what a failed run made; "WEEKLY.APT" stays as it was.
void discard_output(host::posix::Os& host, Output& out) {
  if (out.fd >= 0) (void)host.close(out.fd);
  out.fd = -1;
  if (!out.temporary.empty()) (void)host.unlink(host::posix::kCurrentDir, out.temporary.c_str());
  out.temporary.clear();
}

// Step 7: the image's first 4 + 56 * M bytes, written at the output's start.
bool write_output(host::posix::Os& host, Output& out, const Image& image) {
  if (!host.seek(out.fd, 0, SEEK_SET).ok()) return false;
  const uint8_t* p = image.bytes.get();
  size_t left = image.used();
  // One write; the host may take it in parts.
  while (left > 0) {
    host::posix::SysResult r = host.write(out.fd, p, left);
    if (!r.ok() || r.value <= 0) return false;
    p += r.value;
    left -= static_cast<size_t>(r.value);
  }
  return true;
}

int error_ending(host::posix::Os& host, const char* message) {
  host::posix::write_text(host, std::string(message) + "\n");
  return 1;
}

}  // namespace

void convert_image(Image& image) {
  uint8_t* bytes = image.bytes.get();
  for (size_t j = 0; j < image.kept; ++j) {
    uint8_t* record = bytes + kHeaderBytes + kRecordBytes * j;
    for (size_t i = 54; i >= 43; --i) record[i + 1] = record[i];
    record[43] = 0;
  }
}

int run(host::posix::Os& host, const std::vector<std::string>& args) {
  return run(host, args, Options{});
}

int run(host::posix::Os& host, const std::vector<std::string>& args, const Options& options) {
  // 1. The name: the single argument, or the answer to the prompt.
  std::string name;
  if (args.size() == 1) {
    name = args[0];
  } else {
    host::posix::write_text(host, kPrompt);
    if (!host::posix::read_line(host, name)) return 1;  // end of input: no name
  }
  // The name is a C string: a NUL byte in the answer ends it.
  if (size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
  if (args.size() != 1 && name.empty()) return 0;

  // 2. The name check.
  if (!is_weekly_name(name)) return error_ending(host, kNotWeekly);

  // 3. The input, opened for binary reading. A directory cannot be opened as
  // a file on DOS; here it is refused the same way.
  host::posix::SysResult in = host.open(host::posix::kCurrentDir, name.c_str(), O_RDONLY | O_NONBLOCK, 0);
  if (!in.ok()) return error_ending(host, kNotFound);
  const int in_fd = static_cast<int>(in.value);
  host::posix::FileStatus status;
  if (!host.fstat(in_fd, status).ok() || status.is_directory) {
    (void)host.close(in_fd);
    return error_ending(host, kNotFound);
  }

  // 4. The output.
  Output out;
  if (!create_output(host, out)) {
    (void)host.close(in_fd);
    return error_ending(host, kCannotCreate);
  }

  // 5. The reading.
  Image image;
  HostFileSource source(host, in_fd);
  if (ReadError e = read_weekly(source, image, options.memory_limit); e != ReadError::kNone) {
    discard_output(host, out);
    (void)host.close(in_fd);
    return error_ending(host, read_message(e));
  }

  // 6. The conversion.
  convert_image(image);

  // 7. The single write.
  if (!write_output(host, out, image)) {
    discard_output(host, out);
    (void)host.close(in_fd);
    return error_ending(host, kWriteError);
  }

  // 8. Release the image, close both files; the output reaches the disk
  // before it takes the name "WEEKLY.APT".
  image = Image{};
  bool clean = host.sync(out.fd).ok();
  clean = host.close(out.fd).ok() && clean;
  out.fd = -1;
  clean = host.close(in_fd).ok() && clean;
  if (clean) clean = host.rename(host::posix::kCurrentDir, out.temporary.c_str(), kOutputName).ok();
  if (!clean) {
    discard_output(host, out);
    return error_ending(host, kDiskError);
  }

  // 9. Done.
  host::posix::write_text(host, std::string(kDone) + "\n");
  return 0;
}

}  // namespace aptconv
