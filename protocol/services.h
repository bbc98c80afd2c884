// The resident's numbered services: one line per service that has a
// routine in the binding. Everything that names, counts or traces a
// service is made from these lists.
//
// X(number, Name, set, kinds) for the services with a name of their own;
// U(number, set) for the others, which take whatever words their caller
// pushes. kinds spells the argument words in call order, one letter a word:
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
#define HALYARD_UNNAMED_SERVICES(U) \
  U(0, kCore) \
  U(1, kCore) \
  U(2, kCore) \
  U(3, kCore) \
  U(4, kCore) \
  U(5, kCore) \
  U(7, kCore) \
  U(15, kCore) \
  U(16, kCore) \
  U(17, kCore) \
  U(18, kCore) \
  U(19, kCore) \
  U(20, kCore) \
  U(24, kCore) \
  U(28, kCore) \
  U(31, kCore) \
  U(32, kCore) \
  U(33, kCore) \
  U(34, kCore) \
  U(35, kCore) \
  U(36, kCore) \
  U(38, kCore) \
  U(39, kCore) \
  U(40, kCore) \
  U(41, kCore) \
  U(42, kCore) \
  U(43, kCore) \
  U(44, kCore) \
  U(45, kCore) \
  U(46, kCore) \
  U(47, kCore) \
  U(48, kCore) \
  U(49, kCore) \
  U(50, kCore) \
  U(51, kCore) \
  U(52, kCore) \
  U(53, kCore) \
  U(54, kCore) \
  U(55, kCore) \
  U(56, kCore) \
  U(57, kCore) \
  U(58, kCore) \
  U(59, kCore) \
  U(60, kCore) \
  U(65, kCore) \
  U(66, kCore) \
  U(80, kCore) \
  U(84, kCore) \
  U(85, kCore) \
  U(86, kCore) \
  U(87, kCore) \
  U(88, kCore) \
  U(89, kCore) \
  U(90, kCore) \
  U(99, kCore) \
  U(100, kCore) \
  U(101, kCore) \
  U(102, kCore) \
  U(103, kCore) \
  U(104, kCore) \
  U(105, kCore) \
  U(106, kCore) \
  U(107, kCore) \
  U(108, kCore) \
  U(109, kCore) \
  U(110, kCore) \
  U(113, kCore) \
  U(114, kCore) \
  U(119, kCore) \
  U(120, kCore) \
  U(74, kMacro) \
  U(76, kMacro) \
  U(77, kMacro) \
  U(111, kMacro) \
  U(112, kMacro) \
  U(115, kMacro) \
  U(116, kMacro)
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
#define HALYARD_SERVICE_UNNAMED_INFO(number, set) {number, nullptr, ServiceSet::set, ""},
    HALYARD_UNNAMED_SERVICES(HALYARD_SERVICE_UNNAMED_INFO)
#undef HALYARD_SERVICE_UNNAMED_INFO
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
