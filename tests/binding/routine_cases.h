// Every service routine checked against the protocol's service list: a call
// reaches the resident with the routine's own number in BX and its argument
// words, in order, above the frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "binding/binding.h"
#include "binding/posix/local_link.h"
#include "binding/service_routines.h"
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
  unsigned words;  // argument words the call passes
  uint16_t (*call)(binding::Binding&);
};

// The words an unnamed routine is given.
inline constexpr unsigned kUnnamedWords = 3;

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
      for (unsigned i = 0; i < c.words; ++i)
        EXPECT_EQ(seen_[0].words[i], static_cast<uint16_t>(i + 1)) << "word " << i;
    }
  }

 private:
  binding::LocalLink link_;
  binding::Binding b_{link_};
  std::vector<Seen> seen_;
};

}  // namespace routine_test

#define ROUTINE_TEST_NAMED(number, name)                                         \
  routine_test::RoutineCase{                                                     \
      number, #name, protocol::argument_words(*protocol::named_service(number)), \
      [](binding::Binding& b) { return routine_test::call_counting(b, binding::name); }},
#define ROUTINE_TEST_UNNAMED(number)                                                \
  routine_test::RoutineCase{number, "Service" #number, routine_test::kUnnamedWords, \
                            [](binding::Binding& b) {                               \
                              return binding::Service##number(b, {1, 2, 3});        \
                            }},

// The cases of one set: ROUTINE_TEST_CASES(kCore) or ROUTINE_TEST_CASES(kMacro).
#define ROUTINE_TEST_CASES_NAMED_kCore(number, name, set, kinds) \
  BINDING_IF(set, kCore)(ROUTINE_TEST_NAMED(number, name))
#define ROUTINE_TEST_CASES_UNNAMED_kCore(number, set) \
  BINDING_IF(set, kCore)(ROUTINE_TEST_UNNAMED(number))
#define ROUTINE_TEST_CASES_NAMED_kMacro(number, name, set, kinds) \
  BINDING_IF(set, kMacro)(ROUTINE_TEST_NAMED(number, name))
#define ROUTINE_TEST_CASES_UNNAMED_kMacro(number, set) \
  BINDING_IF(set, kMacro)(ROUTINE_TEST_UNNAMED(number))
#define ROUTINE_TEST_CASES(set)                                \
  std::vector<routine_test::RoutineCase> {                     \
    HALYARD_NAMED_SERVICES(ROUTINE_TEST_CASES_NAMED_##set)     \
    HALYARD_UNNAMED_SERVICES(ROUTINE_TEST_CASES_UNNAMED_##set) \
  }
