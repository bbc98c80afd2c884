// The resident's numbered services: one line per service that has a
// routine in the binding. Everything that names, counts or traces a
// service is made from these lists.
//
// X(number, Name, set, kinds) for the services with a name of their own;
// U(number) for the others, which take whatever words their caller
// pushes, one list for each set. kinds spells the argument words in call
// order, one letter a word:
//   h  near pointer to a handle block     n  near pointer
//   c  count or length                    w  plain word
//   o  far pointer, offset word           s  far pointer, segment word
//   l  32-bit value, low word             u  32-bit value, high word
#pragma once

#define HALYARD_NAMED_SERVICES(X)            \
  X(6, FileOpen, kCore, "hncww")             \
  X(8, FileCreateNew, kCore, "hncww")        \
  X(9, FileCreate, kCore, "hncww")           \
  X(10, FileRead, kCore, "hoscn")            \
  X(11, FileWrite, kCore, "hosc")            \
  X(12, FileSeek, kCore, "hwlu")             \
  X(13, FileTell, kCore, "hn")               \
  X(14, FileClose, kCore, "h")               \
  X(23, ErrorText, kCore, "wncn")            \
  X(27, FileDelete, kCore, "ncw")            \
  X(29, ClientEnter, kCore, "")              \
  X(30, ClientLeave, kCore, "")              \
  X(72, MacroGetDescription, kMacro, "wnos") \
  X(73, MacroSetDescription, kMacro, "wnw")  \
  X(75, MacroSetBody, kMacro, "wnc")         \
  X(78, MacroRun, kMacro, "w")               \
  X(81, KeyCharForScan, kMacro, "w")         \
  X(82, KeyCodeFor, kMacro, "w")             \
  X(117, MacroLoadNotice, kMacro, "")

// clang-format off
#define HALYARD_UNNAMED_CORE_SERVICES(U) \
  U(0) U(1) U(2) U(3) U(4) U(5) U(7) U(15) U(16) U(17) U(18) U(19) \
  U(20) U(24) U(28) U(31) U(32) U(33) U(34) U(35) U(36) U(38) U(39) U(40) \
  U(41) U(42) U(43) U(44) U(45) U(46) U(47) U(48) U(49) U(50) U(51) U(52) \
  U(53) U(54) U(55) U(56) U(57) U(58) U(59) U(60) U(65) U(66) U(80) U(84) \
  U(85) U(86) U(87) U(88) U(89) U(90) U(99) U(100) U(101) U(102) U(103) U(104) \
  U(105) U(106) U(107) U(108) U(109) U(110) U(113) U(114) U(119) U(120)
#define HALYARD_UNNAMED_MACRO_SERVICES(U) \
  U(74) U(76) U(77) U(111) U(112) U(115) U(116)
// clang-format on

namespace protocol {

// Which of the binding's two sets carries a routine.
enum class ServiceSet : unsigned char { kCore, kMacro };

// Service numbers by name: protocol::Service::kFileOpen is 6.
enum Service : unsigned char {
#define HALYARD_SERVICE_ENUM(number, name, set, kinds) k##name = number,
  HALYARD_NAMED_SERVICES(HALYARD_SERVICE_ENUM)
#undef HALYARD_SERVICE_ENUM
};

// The highest service number that has a routine, plus one.
inline constexpr unsigned kServiceLimit = 121;
// The most argument words that a named service takes.
inline constexpr unsigned kMaxArgumentWords = 5;

struct ServiceInfo {
  unsigned char number;
  const char* name;  // null for a service without a name of its own
  ServiceSet set;
  const char* kinds;  // one letter per argument word, see above
};

inline constexpr ServiceInfo kNamedServices[] = {
#define HALYARD_SERVICE_INFO(number, name, set, kinds) {number, #name, ServiceSet::set, kinds},
    HALYARD_NAMED_SERVICES(HALYARD_SERVICE_INFO)
#undef HALYARD_SERVICE_INFO
};

inline constexpr ServiceInfo kUnnamedServices[] = {
#define HALYARD_SERVICE_CORE_INFO(number) {number, nullptr, ServiceSet::kCore, ""},
#define HALYARD_SERVICE_MACRO_INFO(number) {number, nullptr, ServiceSet::kMacro, ""},
    HALYARD_UNNAMED_CORE_SERVICES(HALYARD_SERVICE_CORE_INFO)
        HALYARD_UNNAMED_MACRO_SERVICES(HALYARD_SERVICE_MACRO_INFO)
#undef HALYARD_SERVICE_CORE_INFO
#undef HALYARD_SERVICE_MACRO_INFO
};

constexpr unsigned count_in_set(ServiceSet set) {
  unsigned n = 0;
  for (const ServiceInfo& s : kNamedServices) n += s.set == set;
  for (const ServiceInfo& s : kUnnamedServices) n += s.set == set;
  return n;
}
static_assert(count_in_set(ServiceSet::kCore) == 82);
static_assert(count_in_set(ServiceSet::kMacro) == 14);

// The named service of that number, or null.
constexpr const ServiceInfo* named_service(unsigned number) {
  for (const ServiceInfo& s : kNamedServices)
    if (s.number == number) return &s;
  return nullptr;
}

constexpr unsigned argument_words(const ServiceInfo& s) {
  unsigned n = 0;
  while (s.kinds[n] != '\0') ++n;
  return n;
}

// True for an argument word that holds a pointer or segment, which differs
// between platforms and runs.
constexpr bool is_address_kind(char kind) {
  return kind == 'h' || kind == 'n' || kind == 'o' || kind == 's';
}

}  // namespace protocol
