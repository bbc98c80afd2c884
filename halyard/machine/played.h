// The kinds of record in the played log and how its views mark them: a
// MacroRun stays "SLOT BODY" as it always was; a run started by a hot key
// reads "hot SLOT BODY", and a MacroRun dropped because eight runs were
// waiting reads "dropped SLOT".
#pragma once

#include <cstdint>
#include <string_view>

namespace machine {

enum class PlayedKind : uint8_t { kMacroRun, kHotKey, kDropped };

constexpr std::string_view played_mark(PlayedKind kind) {
  switch (kind) {
    case PlayedKind::kHotKey:
      return "hot ";
    case PlayedKind::kDropped:
      return "dropped ";
    default:
      return "";
  }
}

}  // namespace machine
