/*
 * Turns a list of cases into one DOSBox session and its results. Adding a case fixes its index,
 * its drive letter and any mount it needs. Running the suite copies the programs to drive C,
 * writes RUN.BAT, STATUS.BAT and dosbox.conf under a temporary root, starts DOSBox and waits for
 * it. The two sides meet in the files of C:\IO: input, output and status for a case, and DONE.TXT
 * for the whole run. Cases, outcomes and drive letters sit in parallel vectors under the same
 * index, so they must grow together.
 */
#include "tests/dos/dosbox_suite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace dos_test {
namespace fs = std::filesystem;

namespace {

// A DOS exit status is one byte, so the ladder starts at 255.
constexpr int kHighestStatus = 255;
// The limit keeps numbers at three digits, which the fixed-width DOS names are built on.
constexpr size_t kMaxCases = 999;

// Three digits: cases are numbered from 1 to 999 in 8.3 names.
std::string number(size_t index) {
  std::string digits = std::to_string(index + 1);
  // The min() stops the unsigned subtraction from wrapping should there be more than three digits.
  // Index 0 gives "001" and index 41 gives "042".
  return std::string(3 - std::min<size_t>(3, digits.size()), '0') + digits;
}

std::string case_name(size_t index) {
  return "C" + number(index);
}

std::string io_name(size_t index, char kind) {
  return number(index) + kind + ".TXT";
}

// Makes missing parent directories, so a name may contain a subdirectory. Binary mode keeps the
// bytes as given, CR LF included.
void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as "", so a caller that must tell missing from empty has to
// check for existence itself.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Batch files are DOS text: CR LF line ends.
std::string dos_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Writes the exit status of the program just run into the file named by
// its argument: DOSBox has no %ERRORLEVEL%, so a ladder tells them apart.
std::string status_batch() {
  std::vector<std::string> lines = {"@ECHO OFF"};
  // IF ERRORLEVEL n holds for any status of n or more, so the tests must go from high to low. With
  // status 3, the tests for 255 down to 4 fail and the one for 3 jumps to S3, which writes "S3".
  for (int n = kHighestStatus; n >= 1; --n)
    lines.push_back("IF ERRORLEVEL " + std::to_string(n) + " GOTO S" + std::to_string(n));
  // Status 0 gets here by falling through the whole ladder.
  lines.push_back("ECHO S0>%1");
  lines.push_back("GOTO END");
  for (int n = kHighestStatus; n >= 1; --n) {
    lines.push_back(":S" + std::to_string(n));
    lines.push_back("ECHO S" + std::to_string(n) + ">%1");
    lines.push_back("GOTO END");
  }
  lines.push_back(":END");
  return dos_lines(lines);
}

std::string disk_image_name(size_t index) {
  return "IMAGES/" + number(index) + ".IMG";
}

// Sets the access and the modification time alike, in whole seconds. It must come after the file's
// last write, which would move the time again.
void set_stamp(const std::string& path, int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("cannot set the time of " + path);
}

// A program on PATH (and in /usr/games, where Debian may put DOSBox, or
// /usr/sbin, where it puts mkfs.fat).
std::string find_program(const std::string& name) {
  // PATH is searched before the added directories, and the first executable match wins. The result
  // is "" when there is none.
  const char* path = std::getenv("PATH");
  std::stringstream dirs(std::string(path != nullptr ? path : "/usr/bin:/bin") +
                         ":/usr/games:/usr/sbin:/sbin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

// An empty 160 KB floppy (single-sided, 8 sectors a track, FAT12, 64 root
// entries): 313 sectors of 512 bytes for files.
void make_empty_floppy(const std::string& image) {
  const std::string mkfs = find_program("mkfs.fat");
  if (mkfs.empty())
    throw std::runtime_error("mkfs.fat is not installed; install it with: " +
                             std::string(kInstallDosfstools));
  // With -C, mkfs.fat creates the image file itself at the size given last, in KB, and it refuses
  // a file that already exists; each image therefore needs a name of its own.
  const e2e::RunResult made =
      e2e::run({mkfs, "-C", "-F", "12", "-S", "512",  "-s", "1",   "-f",  "2",
                "-r", "64", "-R", "1",  "-M", "0xFE", "-g", "1/8", image, "160"});
  if (made.status != 0) throw std::runtime_error("mkfs.fat failed: " + made.err);
}

// Why DOSBox cannot run the DOS programs here, or "" when it can.
std::string missing_dosbox() {
  if (find_program("dosbox").empty())
    return std::string("dosbox is not installed; install it with: ") + kInstallDosbox;
  if (!fs::exists(dos_bin_dir() + "/HALYARD.EXE") || !fs::exists(dos_test_bin_dir() + "/PROBE.EXE"))
    return "the DOS programs are not built in " + dos_bin_dir() + ": run make dos";
  return "";
}

// The programs and the test programs together.
void copy_programs(const std::string& dir) {
  // The test programs come second and overwrite, so they win where a name occurs in both
  // directories. Overwriting also lets the same drive be filled again.
  for (const std::string& from : {dos_bin_dir(), dos_test_bin_dir()})
    for (const auto& entry : fs::directory_iterator(from))
      if (entry.path().extension() == ".EXE")
        fs::copy_file(entry.path(), dir + "/" + entry.path().filename().string(),
                      fs::copy_options::overwrite_existing);
}

// The configuration of every session: headless, no sound, drive C mounted;
// the start-up commands follow it.
std::string config_head(const std::string& drive, Offered memory = Offered::kExtended,
                        const std::string& machine = "svga_s3") {
  // [autoexec] has to stay the last section: callers append their commands to this text, and
  // DOSBox runs those lines in order after drive C is mounted.
  const std::vector<std::string> lines = {
      "[sdl]",
      "fullscreen=false",
      "output=surface",
      "[dosbox]",
      "machine=" + machine,
      memory == Offered::kNoFreeExtended ? "memsize=1" : "memsize=16",
      "[cpu]",
      "core=normal",
      "cycles=max",
      "[mixer]",
      "nosound=true",
      "[speaker]",
      "pcspeaker=false",
      "tandy=off",
      "disney=false",
      "[sblaster]",
      "sbtype=none",
      "[gus]",
      "gus=false",
      "[midi]",
      "mpu401=none",
      "mididevice=none",
      "[serial]",
      "serial1=disabled",
      "serial2=disabled",
      "[dos]",
      memory == Offered::kConventional ? "xms=false" : "xms=true",
      "ems=false",
      memory == Offered::kUpper ? "umb=true" : "umb=false",
      "[autoexec]",
      "MOUNT C \"" + drive + "\""};
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// DOSBox on the configuration `root`/dosbox.conf, with HOME in `root`, ended
// at the time-out (status 124).
e2e::RunResult run_dosbox(const std::string& root, int timeout_seconds) {
  e2e::RunOptions options;
  options.env = {
      {"HOME", root + "/HOME"}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  // A backstop behind `timeout`, which ends DOSBox at the limit and kills it 2 seconds later if it
  // is still there. For a limit of 60 seconds this one is 70,000 ms, so `timeout` normally acts
  // first.
  options.timeout_ms = (timeout_seconds + 10) * 1000;
  return e2e::run({find_program("timeout"), "-k", "2", std::to_string(timeout_seconds),
                   find_program("dosbox"), "-conf", root + "/dosbox.conf", "-noconsole"},
                  options);
}

}  // namespace

std::string Outcome::text() const {
  std::string out;
  // Only a CR directly before an LF is dropped. A lone CR stays, and so does the first one of CR
  // CR LF.
  for (size_t i = 0; i < output.size(); ++i)
    if (!(output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n')) out += output[i];
  return out;
}

std::string dos_bin_dir() {
  return HALYARD_DOS_BIN_DIR;
}

std::string dos_test_bin_dir() {
  return HALYARD_DOS_TEST_BIN_DIR;
}

Suite::Suite(int timeout_seconds, std::string machine)
    : timeout_seconds_(timeout_seconds), machine_(std::move(machine)) {
  fs::create_directories(drive() + "/BIN");
  fs::create_directories(drive() + "/IO");
  fs::create_directories(root_.path() + "/HOME");
}

size_t Suite::add(Case c) {
  if (cases_.size() >= kMaxCases) throw std::length_error("a DOSBox suite holds 999 cases");
  char drive = 'C';
  if (c.read_only) {
    drive = free_drive();
    mounts_.push_back(std::string("MOUNT ") + drive + " \"" + root_.path() + "/" + drive +
                      "\" -t cdrom");
  }
  if (c.small_disk) {
    if (c.read_only) throw std::invalid_argument("a case is either read-only or on a small disk");
    drive = free_disk_drive();
    // The case is not stored yet, so the present size is the index it is about to get.
    const std::string image = root_.path() + "/" + disk_image_name(cases_.size());
    fs::create_directories(fs::path(image).parent_path());
    make_empty_floppy(image);
    mounts_.push_back(std::string("IMGMOUNT ") + drive + " \"" + image + "\" -t floppy");
  }
  drives_.push_back(drive);
  cases_.push_back(std::move(c));
  outcomes_.emplace_back();
  return cases_.size() - 1;
}

// Read-only drives are CD-ROMs to DOS, whose letters must follow each other.
char Suite::free_drive() {
  // The two letter counters run towards each other from D and Y. While they are equal one letter
  // is left, and either kind of drive may take it; once they have crossed, both functions throw.
  if (next_drive_ > next_disk_drive_)
    throw std::length_error("no drive letter left for a read-only drive");
  return next_drive_++;
}

// Small disks take the letters from Y: down, apart from the read-only ones.
char Suite::free_disk_drive() {
  if (next_disk_drive_ < next_drive_) throw std::length_error("no drive letter left for a disk");
  return next_disk_drive_--;
}

// Gives a drive that belongs to no case. The directory exists on return, so the caller can fill it
// on this side before the run.
Suite::Drive Suite::mount_read_only() {
  Drive drive{free_drive(), ""};
  drive.path = root_.path() + "/" + drive.letter;
  fs::create_directories(drive.path);
  mounts_.push_back(std::string("MOUNT ") + drive.letter + " \"" + drive.path + "\" -t cdrom");
  return drive;
}

std::string Suite::disk_dir(size_t index) const {
  return drive() + "/DISK/" + number(index) + "GOT";
}

// For a small-disk case this is still the directory on drive C, not the floppy; what was on the
// floppy comes back in disk_dir(). An index out of range throws in at(), before drives_ is read.
std::string Suite::dir(size_t index) const {
  if (cases_.at(index).read_only) return root_.path() + "/" + drives_[index];
  return drive() + "/" + case_name(index);
}

// A read-only case gives a root with its backslash, "D:\", while the others give "C:\C001" without
// one.
std::string Suite::dos_dir(size_t index) const {
  if (cases_.at(index).read_only) return std::string(1, drives_[index]) + ":\\";
  return "C:\\" + case_name(index);
}

// Does two jobs for a case in one pass: it lays out the files on this side and adds the DOS
// commands that will use them to RUN.BAT.
void Suite::write_batches() const {
  // The commands run from other directories and drives, so the programs in C:\BIN are found
  // through PATH.
  std::vector<std::string> run = {"@ECHO OFF", "PATH C:\\BIN"};
  for (size_t i = 0; i < cases_.size(); ++i) {
    const Case& c = cases_[i];
    fs::create_directories(dir(i));
    for (const auto& [name, bytes] : c.files) write_file(dir(i) + "/" + name, bytes);
    for (const std::string& name : c.directories) fs::create_directories(dir(i) + "/" + name);
    // Stamps come after the files and directories, since they need the names to exist and a later
    // write would undo them.
    for (const auto& [name, seconds] : c.stamps) set_stamp(dir(i) + "/" + name, seconds);
    write_file(drive() + "/IO/" + io_name(i, 'I'), c.input);
    const std::string io = "C:\\IO\\";
    std::string command = c.command;
    // Replaces each "{dir}" in turn. The loop ends because the DOS directory put in never contains
    // "{dir}" itself.
    for (size_t at; (at = command.find("{dir}")) != std::string::npos;)
      command.replace(at, 5, dos_dir(i));
    if (!c.console_input) command += " <" + io + io_name(i, 'I');
    command += " >" + io + io_name(i, 'O');
    const std::string disk = std::string(1, drives_[i]) + ":";
    const std::string staged = "C:\\DISK\\" + number(i);
    if (c.small_disk) {
      fs::create_directories(disk_dir(i));
      for (const auto& [name, bytes] : c.disk_files)
        write_file(drive() + "/DISK/" + number(i) + "PUT/" + name, bytes);
      // Files for the floppy are staged on drive C, in C:\DISK\001PUT for the first case, and DOS
      // itself copies them over before the command runs.
      if (!c.disk_files.empty()) run.push_back("COPY " + staged + "PUT\\*.* " + disk + "\\ >NUL");
    }
    if (c.read_only || c.small_disk) {
      run.push_back(disk);
    } else {
      // CD does not change the drive, so this relies on C: being current. Cases that switch drives
      // go back to C: at their end.
      run.push_back("CD \\" + case_name(i));
    }
    run.push_back(command);
    // Must directly follow the command, since another program in between could change the
    // ERRORLEVEL. CALL brings control back to RUN.BAT afterwards.
    run.push_back("CALL C:\\STATUS.BAT " + io + io_name(i, 'S'));
    if (c.small_disk) run.push_back("COPY " + disk + "\\*.* " + staged + "GOT >NUL");
    if (c.read_only || c.small_disk) run.push_back("C:");
  }
  run.push_back("CD \\");
  // Reached only when the cases before it have run through, so the file marks a complete session.
  run.push_back("ECHO done>C:\\IO\\DONE.TXT");
  write_file(drive() + "/RUN.BAT", dos_lines(run));
  write_file(drive() + "/STATUS.BAT", status_batch());
}

void Suite::write_config() const {
  std::string text = config_head(drive(), offered_, machine_);
  // The mounts go in before RUN.BAT is called, as its cases switch to those drives. CALL returns
  // here when the batch ends, and EXIT then closes DOSBox.
  for (const std::string& line : mounts_) text += line + "\n";
  text += "C:\nCALL RUN.BAT\nEXIT\n";
  write_file(root_.path() + "/dosbox.conf", text);
}

bool Suite::run(std::string& error) {
  error = missing_dosbox();
  if (!error.empty()) return false;
  copy_programs(drive() + "/BIN");
  write_batches();
  write_config();
  const auto start = std::chrono::steady_clock::now();
  const e2e::RunResult r = run_dosbox(root_.path(), timeout_seconds_);
  elapsed_ms_ = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
  // Outcomes are read before the check for success, so the cases that did finish keep their
  // results after a time-out.
  read_outcomes();
  // The marker file decides, not the exit status of DOSBox, which appears only in the error text.
  if (fs::exists(drive() + "/IO/DONE.TXT")) return true;
  // Cases run in order, so the first one without a status file is where the session stopped. If
  // all have one, no case is named in the error.
  size_t stuck = 0;
  while (stuck < outcomes_.size() && outcomes_[stuck].finished) ++stuck;
  error = "DOSBox ended (status " + std::to_string(r.status) + ") after " +
          std::to_string(elapsed_ms_) + " ms before the suite finished";
  if (stuck < cases_.size())
    error += ": case " + std::to_string(stuck + 1) + " (" + cases_[stuck].command +
             ") never finished; it hangs or waits for the keyboard";
  if (!r.err.empty()) error += "\n" + r.err;
  return false;
}

void Suite::read_outcomes() {
  for (size_t i = 0; i < cases_.size(); ++i) {
    Outcome& o = outcomes_[i];
    const std::string status_path = drive() + "/IO/" + io_name(i, 'S');
    o.output = read_file(drive() + "/IO/" + io_name(i, 'O'));
    // The status file is written after the command returns, so its presence means the case ended.
    // Output read from an unfinished case may be partial.
    o.finished = fs::exists(status_path);
    if (!o.finished) continue;
    const std::string status = read_file(status_path);
    // "S3" with its CR LF gives 3, as stoi stops at the first character that is no digit. Anything
    // else leaves the status at -1.
    if (status.size() >= 2 && status[0] == 'S') o.status = std::stoi(status.substr(1));
  }
}

e2e::RunResult start_batch(const std::string& drive, const std::string& batch,
                           int timeout_seconds) {
  e2e::RunResult r;
  r.err = missing_dosbox();
  if (!r.err.empty()) return r;
  // The programs go into the root of the drive, not into BIN as for a suite, so a batch started
  // there finds them without a PATH.
  copy_programs(drive);
  e2e::TempDir root;
  fs::create_directories(root.path() + "/HOME");
  // Without CALL, DOS does not return to the start-up commands after the batch, so no EXIT follows
  // it here.
  write_file(root.path() + "/dosbox.conf", config_head(drive) + "C:\n" + batch + "\n");
  return run_dosbox(root.path(), timeout_seconds);
}

}  // namespace dos_test
