// The stand-in resident: its numbered services over a client's register
// file and data segment, the macro store, the file table, and the records
// that `halyard` shows (slots, trace, played log).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "binding/registers.h"
#include "host/posix/os.h"

namespace halyard {

// Where the resident places its signature block and its service entry.
constexpr uint16_t kSignatureParagraph = 0x0A3F;
constexpr uint16_t kEntrySegment = 0x0A30;
constexpr uint16_t kEntryOffset = 0x0104;

// Fills a conventional-memory image of binding::kConventionalSize bytes.
void write_memory_image(uint8_t* image);

// --fail NAME:N:STATUS: the nth call of the service answers status.
struct FailRule {
  uint16_t service = 0;
  uint32_t nth = 0;
  uint16_t status = 0;
};

struct Options {
  uint32_t store_bytes = 65535;
  bool trace = false;
  std::vector<FailRule> fails;
};

// Parses "NAME:N:STATUS" (NAME a service name or number). False when malformed.
bool parse_fail_rule(const std::string& text, FailRule& rule);
// The name of a service ("FileOpen"), or "Service<N>" when it has none.
std::string service_name(uint16_t number);

// One connected client.
class Session;
namespace detail {
struct SessionData;
}

class Resident {
 public:
  Resident(host::posix::Os& host, Options options);
  ~Resident();
  Resident(const Resident&) = delete;
  Resident& operator=(const Resident&) = delete;

  // A session for a client whose current directory is directory_fd (owned
  // by the session from now on) or host::posix::kCurrentDir.
  std::unique_ptr<Session> open_session(int directory_fd);
  // One service call. regs holds the client's registers at the dispatcher's
  // entry (BX the service number, the frame at SS:SP); AX and BX are set to
  // the answer. segment is the client's kSegmentSize-byte data segment.
  // Safe against any register and segment contents: a frame, pointer or
  // length that leaves the segment, or a far pointer into another segment,
  // is answered with 9; a number without a service with 1; a file name
  // holding a NUL byte, which no host name can, with 2.
  void dispatch(Session& session, binding::Registers& regs, uint8_t* segment);
  // Releases everything that a departed client held: its open files and
  // its exclusive use of the macro store. Called once per session; a later
  // call does nothing, and later service calls of the session answer 1.
  // Must not run while the same session is inside dispatch.
  void release(Session& session);

  // What `halyard slots`, `slots --json`, `trace` and `played` print.
  std::string slots_text();
  std::string slots_json();
  std::string trace_text();
  std::string played_text();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Created by Resident::open_session. A session destroyed without release is
// released then; sessions should not outlive their resident, and one that
// does is released by the resident's destructor.
class Session {
 public:
  explicit Session(std::unique_ptr<detail::SessionData> data);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  detail::SessionData& data() { return *data_; }

 private:
  std::unique_ptr<detail::SessionData> data_;
};

}  // namespace halyard
