// pbkdump FILE: lists a phone-book file in index order and checks its
// structure. A host tool: it reads the file itself.
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/posix/info_options.h"
#include "host/posix/whole_file.h"
#include "pbkconv/posix/dump.h"

namespace {

constexpr host::posix::ProgramInfo kInfo{
    "pbkdump",
    "Usage: pbkdump FILE\n"
    "       pbkdump --help | --version\n"
    "Lists the phone-book file FILE (as pbkconv writes it) in index order, and\n"
    "checks its structure: block counts, the blocks of every entry, the index\n"
    "and its keys. A damaged file gets one line naming the first fault.\n"
    "Exit status: 0 listed, 1 damaged or cannot be read, 2 usage.\n"
    "Manual page: pbkdump(1).\n"};

}  // namespace

int main(int argc, char** argv) {
  host::Host& h = host::system_host();
  const host::Args args(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0));
  // Must come before the count check: a lone --help is also exactly one argument and would
  // otherwise be taken as the file name.
  if (const auto status = host::posix::info_option(h, args, kInfo)) return *status;
  if (args.size() != 1) {
    host::write_text(h, "Usage: pbkdump FILE\n");
    return pbkconv::kDumpUsage;
  }
  std::vector<uint8_t> data;
  // A failed read ends here with the same status as a damaged file, so a caller can tell the two
  // apart only by the printed line.
  if (const host::Status read = host::posix::read_whole_file(h, args[0], data); !read.ok()) {
    // The first literal is made a std::string so that + joins text; two plain character pointers
    // cannot be added.
    host::write_text(h, std::string("pbkdump: cannot read ") + args[0] + ": " +
                            host::posix::reason(read) + "\n");
    return pbkconv::kDumpDamaged;
  }
  const pbkconv::Dump dump = pbkconv::dump_phone_book(args[0], data);
  host::write_text(h, dump.text);
  // The listing and the damage line both go out the same way; only the status differs.
  return dump.status;
}
