/*
 * Picks a stored macro by its description and has the resident run it. run checks the argument
 * count and looks for the resident, then brackets play between ClientEnter and ClientLeave; play
 * lets find_slot read the descriptions one by one into a buffer in the binding's segment. The
 * resident can go away at any of these steps, so resident_lost is asked again before a result is
 * believed.
 */
#include "keyplay/keyplay.h"

#include <string_view>

#include "binding/macro_services.h"
#include "host/ascii.h"
#include "protocol/layout.h"

namespace keyplay {
namespace {

constexpr std::string_view kUsage = "Usage: KEYPLAY \"description\".\n";
constexpr std::string_view kNotLoaded = "Halyard must be loaded.\n";
constexpr std::string_view kNotFoundBefore = "Couldn't find ";
constexpr std::string_view kNotFoundAfter = ".\n";

// A slot's description and the terminator that stays behind it.
constexpr int kNoSlot = -1;

bool in_set(char c, std::string_view set) {
  return set.find(c) != std::string_view::npos;
}

// The slot whose description matches, or kNoSlot; kNoSlot too when the
// resident is gone.
int find_slot(binding::Binding& b, const char* wanted) {
  const uint16_t base = b.reserve(sizeof(Statics));
  const uint16_t buffer = binding::near_at(base, offsetof(Statics, description));
  const uint16_t key = binding::near_at(base, offsetof(Statics, key));
  // text is a pointer to the same bytes that buffer names as an offset, so each description is
  // trimmed and compared in place.
  char* text = reinterpret_cast<char*>(b.segment().at(buffer));
  for (int slot = 0; slot < protocol::kSlotCount; ++slot) {
    binding::MacroGetDescription(b, static_cast<uint16_t>(slot), buffer, binding::far(b, key));
    if (b.resident_lost()) return kNoSlot;
    TrimBlanks(text, " ");
    // The lowest slot wins among duplicates. Only the stored text is trimmed, so an argument with
    // a blank at either end can match only a description made wholly of blanks.
    if (equal_ignoring_case(text, wanted)) return slot;
  }
  return kNoSlot;
}

// Everything between ClientEnter and ClientLeave.
int play(binding::Binding& b, host::Host& host, const char* wanted) {
  const int slot = find_slot(b, wanted);
  // A lost resident also yields kNoSlot, so this test must come first or the loss would be
  // reported as a missing macro.
  if (b.resident_lost()) return kExitNotLoaded;
  if (slot == kNoSlot) {
    host::write_text(host, kNotFoundBefore);
    host::write_text(host, wanted);
    host::write_text(host, kNotFoundAfter);
    return kExitNotFound;
  }
  binding::MacroRun(b, static_cast<uint16_t>(slot));
  return kExitRan;
}

}  // namespace

void TrimBlanks(char* text, const char* set) {
  const std::string_view blanks(set);
  const std::string_view whole(text);
  const size_t leading = whole.find_first_not_of(blanks);
  if (leading == std::string_view::npos) return;
  // Needs no check against leading: a character outside the set exists, and the loop stops there
  // at the latest.
  for (size_t end = whole.size(); end > 0 && in_set(text[end - 1], blanks);) text[--end] = '\0';
  if (leading == 0) return;
  size_t i = 0;
  do {
    // Moves the terminator too, since the loop tests the character just copied: "  ab" with
    // leading 2 becomes "ab".
    text[i] = text[i + leading];
  } while (text[i++] != '\0');
}

bool equal_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (host::ascii_lower(*a) != host::ascii_lower(*b)) return false;
  // At least one text has ended here, so "ab" against "abc" compares the terminator with 'c' and
  // fails.
  return *a == *b;
}

int run(binding::Binding& b, host::Host& host, host::Args args) {
  if (args.size() != 1) {
    host::write_text(host, kUsage);
    return kExitUsage;
  }
  if (b.ResidentFind() == 0) {
    host::write_text(host, kNotLoaded);
    return kExitNotLoaded;
  }
  binding::ClientEnter(b);
  int status = play(b, host, args[0]);
  // Reached on every outcome of play, so each ClientEnter gets its ClientLeave.
  binding::ClientLeave(b);
  // A resident gone during the run may not have run the macro.
  if (status == kExitRan && b.resident_lost()) status = kExitNotLoaded;
  if (status == kExitNotLoaded) host::write_text(host, kNotLoaded);
  return status;
}

}  // namespace keyplay
