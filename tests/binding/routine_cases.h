// Every service routine checked against the protocol's service list: a call
// reaches the resident with the routine's own number in BX and its argument
// words, in order, above the frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "binding/binding.h"
#include "binding/core_services.h"
#include "binding/posix/local_link.h"
#include "protocol/services.h"

namespace routine_test {

// The arguments of a call are the words 1, 2, 3 ... in call order.
template <typename T>
T next_argument(uint16_t& next);
template <>
inline uint16_t next_argument<uint16_t>(uint16_t& next) {
  return next++;
}
template <>
inline binding::FarPointer next_argument<binding::FarPointer>(uint16_t& next) {
  return binding::FarPointer{next++, next++};
}
template <>
inline uint32_t next_argument<uint32_t>(uint16_t& next) {
  const uint16_t low = next++;
  const uint16_t high = next++;
  return low | uint32_t{high} << 16;
}

template <typename... P>
uint16_t call_counting(binding::Binding& b, uint16_t (&routine)(binding::Binding&, P...)) {
  [[maybe_unused]] uint16_t next = 1;
  std::tuple<P...> args{next_argument<P>(next)...};  // braced: left to right
  return std::apply([&](P... a) { return routine(b, a...); }, args);
}

struct RoutineCase {
  unsigned number;
  const char* name;
  // The argument words the service takes, one letter each as in the
  // protocol's list, written out here rather than read from that list.
  const char* kinds;
  uint16_t (*call)(binding::Binding&);
};

inline unsigned word_count(const char* kinds) {
  unsigned n = 0;
  while (kinds[n] != '\0') ++n;
  return n;
}

// A resident that records the number and argument words of every call.
class Recorder {
 public:
  struct Seen {
    uint16_t number;
    std::vector<uint16_t> words;
  };

  Recorder() {
    link_.place_signature(0x0900, 0x0104, 0x0A30);
    link_.set_dispatcher([this](binding::Registers& r, uint8_t* segment) {
      binding::Segment s(segment);
      Seen seen{r.bx, {}};
      for (unsigned i = 0; i < protocol::kMaxArgumentWords; ++i)
        seen.words.push_back(
            s.word(static_cast<uint16_t>(r.sp + protocol::kFirstArgumentOffset + 2 * i)));
      seen_.push_back(seen);
      r.ax = r.bx;
    });
  }

  // Calls every routine once and checks what reached the resident.
  void check(const std::vector<RoutineCase>& cases) {
    ASSERT_EQ(b_.ResidentFind(), 1);
    for (const RoutineCase& c : cases) {
      SCOPED_TRACE(c.name);
      seen_.clear();
      EXPECT_EQ(c.call(b_), static_cast<uint16_t>(c.number));
      ASSERT_EQ(seen_.size(), 1u);
      EXPECT_EQ(seen_[0].number, static_cast<uint16_t>(c.number));
      for (unsigned i = 0; i < word_count(c.kinds); ++i)
        EXPECT_EQ(seen_[0].words[i], static_cast<uint16_t>(i + 1)) << "word " << i;
    }
  }

 private:
  binding::LocalLink link_;
  binding::Binding b_{link_};
  std::vector<Seen> seen_;
};

// A named routine's case: its number, its name and its argument words.
#define ROUTINE_TEST_NAMED(number, name, kinds)                                               \
  routine_test::RoutineCase {                                                                 \
    number, #name, kinds, [](binding::Binding& b) { return call_counting(b, binding::name); } \
  }
#define ROUTINE_TEST_UNNAMED(number)                                                    \
  routine_test::RoutineCase{number, "Service" #number, "www", [](binding::Binding& b) { \
                              return binding::Service##number(b, {1, 2, 3});            \
                            }},

// The numbers that each set carries: from, to.
struct NumberRange {
  unsigned from;
  unsigned to;
};
inline constexpr NumberRange kCoreNumbers[] = {{0, 20},    {23, 24},  {27, 36}, {38, 60},
                                               {65, 66},   {80, 80},  {84, 90}, {99, 110},
                                               {113, 114}, {119, 120}};
inline constexpr NumberRange kMacroNumbers[] = {{72, 78}, {81, 82}, {111, 112}, {115, 117}};

// The routines of the core set, each called with the words 1, 2, 3 ...
inline std::vector<RoutineCase> core_cases() {
  std::vector<RoutineCase> cases = {
      ROUTINE_TEST_NAMED(6, FileOpen, "hncww"),       // hb, name, length, bare-name flag, 0
      ROUTINE_TEST_NAMED(8, FileCreateNew, "hncww"),  // hb, name, length, 0, 0
      ROUTINE_TEST_NAMED(9, FileCreate, "hncww"),     // as FileOpen
      ROUTINE_TEST_NAMED(10, FileRead, "hoscn"),      // hb, far buffer, count, near count read
      ROUTINE_TEST_NAMED(11, FileWrite, "hosc"),      // hb, far buffer, count
      ROUTINE_TEST_NAMED(12, FileSeek, "hwlu"),       // hb, origin, 32-bit offset
      ROUTINE_TEST_NAMED(13, FileTell, "hn"),         // hb, near 32-bit position
      ROUTINE_TEST_NAMED(14, FileClose, "h"),
      ROUTINE_TEST_NAMED(23, ErrorText, "wncn"),  // err, near buffer, capacity, near length
      ROUTINE_TEST_NAMED(27, FileDelete, "ncw"),  // near name, length, 0
      ROUTINE_TEST_NAMED(29, ClientEnter, ""),
      ROUTINE_TEST_NAMED(30, ClientLeave, ""),
  };
  const std::vector<RoutineCase> unnamed = {HALYARD_UNNAMED_CORE_SERVICES(ROUTINE_TEST_UNNAMED)};
  cases.insert(cases.end(), unnamed.begin(), unnamed.end());
  return cases;
}

}  // namespace routine_test
