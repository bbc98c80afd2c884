/*
 * Queues commands and files, then runs them all in one boot of QEMU from disk images built in a
 * temporary folder. Adding a command writes two batch lines and reserves an outcome, while files
 * wait in a host folder that mirrors drive C. The run partitions and formats a hard disk image,
 * copies that folder in with mtools and puts the batch on a copy of the boot floppy. After QEMU
 * ends it copies the whole disk back out and fills the outcomes from there. Whatever is queued
 * after the run has no effect on it, and outcomes and files are worth reading only afterwards.
 */
#include "tests/dos/freedos_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/dos/dosbox_suite.h"

namespace dos_test {
namespace fs = std::filesystem;

namespace {

// The hard disk: 65 cylinders of 16 heads and 63 sectors, one FAT16
// partition from the second track on.
constexpr uint32_t kSector = 512;
constexpr uint32_t kHeads = 16;
constexpr uint32_t kSectorsPerTrack = 63;
constexpr uint32_t kCylinders = 65;
// 65 * 16 * 63 = 65520 sectors, an image of 33546240 bytes, just under 32 MiB.
constexpr uint32_t kDiskSectors = kCylinders * kHeads * kSectorsPerTrack;
constexpr uint32_t kPartitionStart = kSectorsPerTrack;
constexpr uint8_t kFat16 = 0x06;
// QEMU's exit status for DOSINFO QUIT 0.
constexpr int kQuitStatus = 1;

// The suffix with which mtools finds a file system inside an image: 63 * 512 gives "@@32256". It
// must agree with the start written into the partition table.
std::string partition_at() {
  return "@@" + std::to_string(kPartitionStart * kSector);
}

// A file that cannot be opened gives an empty string, not an error; callers that must tell missing
// from empty check for existence themselves.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string dos_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Drops a CR only when an LF follows it, so a lone CR that a program wrote stays visible:
// "a\r\nb\r" becomes "a\nb\r".
std::string unix_lines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// Counts from one and pads to three digits: index 0 gives "001", index 41 "042". The min keeps the
// unsigned subtraction from wrapping once there are four digits.
std::string number(size_t index) {
  std::string digits = std::to_string(index + 1);
  return std::string(3 - std::min<size_t>(3, digits.size()), '0') + digits;
}

// Cylinder, head and sector of a sector number, as a partition entry has them.
void put_chs(std::string& image, size_t at, uint32_t lba) {
  // The sector byte holds the sector, counted from 1, in its low six bits and the cylinder's bits
  // 8 and 9 on top. Sector 63 becomes cylinder 0, head 1, sector 1; the last one, 65519, becomes
  // cylinder 64, head 15, sector 63.
  const uint32_t cylinder = lba / (kHeads * kSectorsPerTrack);
  image[at] = static_cast<char>(lba / kSectorsPerTrack % kHeads);
  image[at + 1] = static_cast<char>((cylinder >> 2 & 0xC0) | (lba % kSectorsPerTrack + 1));
  image[at + 2] = static_cast<char>(cylinder & 0xFF);
}

// Lowest byte first, as the partition table stores its numbers.
void put32(std::string& image, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// A partition table of one active FAT16 partition, and no boot code: QEMU
// boots from the floppy.
std::string partitioned_disk() {
  std::string image(size_t{kDiskSectors} * kSector, '\0');
  // The first of the four partition entries in sector 0; the other three stay zero, which means
  // unused.
  constexpr size_t kEntry = 0x1BE;
  image[kEntry] = '\x80';
  put_chs(image, kEntry + 1, kPartitionStart);
  image[kEntry + 4] = static_cast<char>(kFat16);
  put_chs(image, kEntry + 5, kDiskSectors - 1);
  put32(image, kEntry + 8, kPartitionStart);
  // A count of sectors, not an end: 65520 - 63 = 65457.
  put32(image, kEntry + 12, kDiskSectors - kPartitionStart);
  // The signature that closes sector 0; without it the partition table is not recognised and there
  // is no drive C.
  image[510] = '\x55';
  image[511] = '\xAA';
  return image;
}

// Sets the error only on failure, so calls can be chained and the first one that fails leaves its
// message.
bool tool(const std::vector<std::string>& argv, std::string& error) {
  const e2e::RunResult r = e2e::run(argv);
  if (r.status == 0) return true;
  error = argv[0] + " failed (status " + std::to_string(r.status) + "): " + r.err;
  return false;
}

std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  // Empty entries of PATH, which a shell would take as the current folder, are skipped.
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

}  // namespace

std::string missing_freedos() {
  for (const char* name : {"qemu-system-i386", "mformat", "mcopy", "timeout"})
    if (on_path(name).empty())
      return std::string(name) + " is not installed; install it with: " + kInstallFreedos;
  if (!fs::exists(HALYARD_FREEDOS_IMAGE))
    return std::string("the FreeDOS boot floppy is missing: ") + HALYARD_FREEDOS_IMAGE;
  if (!fs::exists(dos_bin_dir() + "/HALYARD.EXE") ||
      !fs::exists(dos_test_bin_dir() + "/DOSINFO.EXE"))
    return "the DOS programs are not built in " + dos_bin_dir() + ": run make dos";
  return "";
}

FreedosSession::FreedosSession(int timeout_seconds) : timeout_seconds_(timeout_seconds) {
  // Redirection in DOS does not create folders, so IO must be on the disk before the first command
  // writes there.
  fs::create_directories(staged("IO"));
}

std::string FreedosSession::staged(const std::string& name) const {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  return root_.path() + "/C/" + path;
}

size_t FreedosSession::add(const std::string& command) {
  // The index names the outcome and, through number(), the two files in IO, so commands_ and
  // outcomes_ must grow together. Lines added with add_line touch neither and shift no index.
  const size_t index = commands_++;
  const std::string io = "C:\\IO\\" + number(index);
  batch_.push_back(command + " >" + io + "O.TXT");
  // Follows the command directly, before anything else can change ERRORLEVEL. It also marks
  // completion: run() takes a command as finished when this file exists.
  batch_.push_back("ECHO %ERRORLEVEL%>" + io + "S.TXT");
  outcomes_.emplace_back();
  return index;
}

void FreedosSession::put(const std::string& name, const std::string& bytes) {
  fs::create_directories(fs::path(staged(name)).parent_path());
  write_file(staged(name), bytes);
}

bool FreedosSession::run(std::string& error) {
  error = missing_freedos();
  if (!error.empty()) return false;
  // Programs land in the root of C, the test programs last, and replace a staged file of the same
  // name.
  for (const std::string& from : {dos_bin_dir(), dos_test_bin_dir()})
    for (const auto& entry : fs::directory_iterator(from))
      if (entry.path().extension() == ".EXE")
        fs::copy_file(entry.path(), staged(entry.path().filename().string()),
                      fs::copy_options::overwrite_existing);
  const std::string boot = root_.path() + "/boot.img";
  const std::string disk = root_.path() + "/disk.img";
  const std::string floppy = root_.path() + "/floppy.img";
  fs::copy_file(HALYARD_FREEDOS_IMAGE, boot, fs::copy_options::overwrite_existing);
  // The copy takes over the mode of its source; if that is read-only, mcopy could not write the
  // batch into it.
  fs::permissions(boot, fs::perms::owner_write, fs::perm_options::add);
  write_file(disk, partitioned_disk());
  // The batch starts on the floppy, so it switches to C and puts its root on the path before any
  // queued command.
  std::vector<std::string> lines = {"@ECHO OFF", "PATH C:\\", "C:"};
  lines.insert(lines.end(), batch_.begin(), batch_.end());
  if (!leave_to_shell_) lines.push_back("DOSINFO QUIT 0");
  write_file(root_.path() + "/AUTOEXEC.BAT", dos_lines(lines));
  if (!config_.empty()) write_file(root_.path() + "/CONFIG.SYS", config_);
  const std::string partition = disk + partition_at();
  std::vector<std::string> copy_in = {on_path("mcopy"), "-s", "-i", partition};
  for (const auto& entry : fs::directory_iterator(root_.path() + "/C"))
    copy_in.push_back(entry.path().string());
  copy_in.push_back("::/");
  // The order matters: the partition is formatted before files go in, and the floppy gets its
  // batch before the boot. The chain stops at the first tool that fails.
  if (!tool({on_path("mformat"), "-i", partition, "-t", std::to_string(kCylinders), "-h",
             std::to_string(kHeads), "-s", std::to_string(kSectorsPerTrack), "-H",
             std::to_string(kPartitionStart), "::"},
            error) ||
      !tool(copy_in, error) ||
      !tool({on_path("mcopy"), "-o", "-i", boot, root_.path() + "/AUTOEXEC.BAT", "::/AUTOEXEC.BAT"},
            error) ||
      (!config_.empty() &&
       !tool({on_path("mcopy"), "-o", "-i", boot, root_.path() + "/CONFIG.SYS", "::/CONFIG.SYS"},
             error)))
    return false;
  // The timeout command ends QEMU at the limit and kills it two seconds later if it is still
  // there. With -no-reboot a reset of the guest ends QEMU too, instead of starting the batch
  // again. The I/O base is the port that DOSINFO QUIT writes to.
  std::vector<std::string> qemu = {on_path("timeout"),
                                   "-k",
                                   "2",
                                   std::to_string(timeout_seconds_),
                                   on_path("qemu-system-i386"),
                                   "-display",
                                   "none",
                                   "-no-reboot",
                                   "-m",
                                   "4",
                                   "-boot",
                                   "a",
                                   "-drive",
                                   "if=floppy,index=0,format=raw,file=" + boot,
                                   "-drive",
                                   "if=ide,format=raw,file=" + disk,
                                   "-device",
                                   "isa-debug-exit,iobase=0xf4,iosize=0x04"};
  if (protected_floppy_) {
    // Formatted while the image is still writable; only QEMU sees it as read-only.
    write_file(floppy, std::string(1440 * 1024, '\0'));
    if (!tool({on_path("mformat"), "-i", floppy, "-f", "1440", "::"}, error)) return false;
    qemu.push_back("-drive");
    qemu.push_back("if=floppy,index=1,format=raw,readonly=on,file=" + floppy);
  }
  e2e::RunOptions options;
  // Ten seconds more than the inner limit, so that the timeout command acts first: 60 seconds
  // there, 70000 ms here.
  options.timeout_ms = (timeout_seconds_ + 10) * 1000;
  const auto start = std::chrono::steady_clock::now();
  const e2e::RunResult r = e2e::run(qemu, options);
  elapsed_ms_ = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
  const std::string back = root_.path() + "/BACK";
  fs::create_directories(back);
  // Done before QEMU's status is judged, so that a session that hung still yields the outcomes of
  // the commands it got through.
  if (!tool({on_path("mcopy"), "-s", "-n", "-i", partition, "::/*", back}, error)) return false;
  for (size_t i = 0; i < outcomes_.size(); ++i) {
    FreedosOutcome& o = outcomes_[i];
    const std::string status = back + "/IO/" + number(i) + "S.TXT";
    o.output = unix_lines(read_file(back + "/IO/" + number(i) + "O.TXT"));
    o.finished = fs::exists(status);
    // A command that never finished keeps status -1, though its output may hold what had reached
    // the disk.
    if (o.finished) o.status = std::atoi(read_file(status).c_str());
  }
  if (r.status == kQuitStatus) return true;
  error = "QEMU ended with status " + std::to_string(r.status) + " after " +
          std::to_string(elapsed_ms_) + " ms, not through DOSINFO QUIT 0";
  for (size_t i = 0; i < outcomes_.size(); ++i)
    if (!outcomes_[i].finished) {
      // The number counts from one like the file names: index 4 is command 5, whose files are
      // 005O.TXT and 005S.TXT. Only the first is named, since the batch runs in order.
      error += "; command " + std::to_string(i + 1) + " never finished";
      break;
    }
  if (!r.err.empty()) error += "\n" + r.err;
  return false;
}

std::string FreedosSession::read(const std::string& name) const {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  // Reads the copy taken after the run, not the staged folder, so changes made by the DOS programs
  // show.
  return read_file(root_.path() + "/BACK/" + path);
}

}  // namespace dos_test
