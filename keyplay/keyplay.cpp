#include "keyplay/keyplay.h"

#include <cstring>

#include "binding/macro_services.h"

namespace keyplay {
namespace {

constexpr int kStatusRan = 0;
constexpr int kStatusNotLoaded = 1;
constexpr int kStatusUsage = 2;
constexpr int kStatusNotFound = 3;

char fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The slot whose description matches, or -1.
int find_slot(binding::Binding& b, const std::string& wanted) {
  const uint16_t buffer = b.reserve(kDescriptionBuffer);
  const uint16_t key = b.reserve(2);
  char* text = reinterpret_cast<char*>(b.segment().at(buffer));
  for (int slot = 0; slot < kSlotCount; ++slot) {
    binding::MacroGetDescription(b, static_cast<uint16_t>(slot), buffer, binding::far(b, key));
    TrimBlanks(text, " ");
    if (equal_ignoring_case(text, wanted.c_str())) return slot;
  }
  return -1;
}

}  // namespace

void TrimBlanks(char* text, const char* set) {
  size_t leading = std::strspn(text, set);
  if (text[leading] == '\0') return;
  for (size_t end = std::strlen(text); end > 0 && std::strchr(set, text[end - 1]) != nullptr;)
    text[--end] = '\0';
  if (leading > 0) std::memmove(text, text + leading, std::strlen(text + leading) + 1);
}

bool equal_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  return *a == *b;
}

int run(binding::Binding& b, host::posix::Os& host, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    host::posix::write_text(host, "Usage: KEYPLAY \"description\".\n");
    return kStatusUsage;
  }
  if (b.ResidentFind() == 0) {
    host::posix::write_text(host, "Halyard must be loaded.\n");
    return kStatusNotLoaded;
  }
  binding::ClientEnter(b);
  const int slot = find_slot(b, args[0]);
  if (slot >= 0)
    binding::MacroRun(b, static_cast<uint16_t>(slot));
  else
    host::posix::write_text(host, "Couldn't find " + args[0] + ".\n");
  binding::ClientLeave(b);
  return slot >= 0 ? kStatusRan : kStatusNotFound;
}

}  // namespace keyplay
