#include "keys/key_names.h"

namespace keys {

constexpr char control_key_names[kControlKeyCount][kKeyNameField] = {
    "NUL",  "CtlA", "CtlB",   "CtlC", "CtlD", "CtlE", "CtlF",  "CtlG", "BS",   "TAB",  "CtlEnter",
    "CtlK", "CtlL", "Return", "CtlN", "CtlO", "CtlP", "CtlQ",  "CtlR", "CtlS", "CtlT", "CtlU",
    "CtlV", "CtlW", "CtlX",   "CtlY", "CtlZ", "Esc",  "Ctl\\", "Ctl]", "Ctl^", "Ctl-", "SP"};

constexpr char extended_key_names[kExtendedKeyCount][kKeyNameField] = {
    // 0 to 15
    "", "", "", "NUL", "", "", "", "", "", "", "", "", "", "", "", "BACKTAB",
    // 16 to 29
    "AltQ", "AltW", "AltE", "AltR", "AltT", "AltY", "AltU", "AltI", "AltO", "AltP", "", "", "", "",
    // 30 to 43
    "AltA", "AltS", "AltD", "AltF", "AltG", "AltH", "AltJ", "AltK", "AltL", "", "", "", "", "",
    // 44 to 58
    "AltZ", "AltX", "AltC", "AltV", "AltB", "AltN", "AltM", "", "", "", "", "", "", "", "",
    // 59 to 70
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "", "",
    // 71 to 83
    "Home", "UP", "PgUp", "", "LEFT", "", "RIGHT", "", "End", "DOWN", "PgDn", "INS", "DEL",
    // 84 to 93
    "ShftF1", "ShftF2", "ShftF3", "ShftF4", "ShftF5", "ShftF6", "ShftF7", "ShftF8", "ShftF9",
    "ShftF10",
    // 94 to 103
    "CtlF1", "CtlF2", "CtlF3", "CtlF4", "CtlF5", "CtlF6", "CtlF7", "CtlF8", "CtlF9", "CtlF10",
    // 104 to 113
    "AltF1", "AltF2", "AltF3", "AltF4", "AltF5", "AltF6", "AltF7", "AltF8", "AltF9", "AltF10",
    // 114 to 119
    "CtlPrtSc", "CtlLEFT", "CtlRIGHT", "CtlEnd", "CtlPgDn", "CtlHome",
    // 120 to 131
    "Alt1", "Alt2", "Alt3", "Alt4", "Alt5", "Alt6", "Alt7", "Alt8", "Alt9", "Alt0", "Alt-", "Alt=",
    // 132
    "CtlPgUp"};

namespace {

constexpr NameIndex<kControlKeyCount> kControlIndex([](size_t i) { return control_key_names[i]; });
constexpr NameIndex<kExtendedKeyCount> kExtendedIndex([](size_t i) {
  return extended_key_names[i];
});

}  // namespace

int control_key_index(NameKey word) {
  return kControlIndex.find(word);
}

int extended_key_index(NameKey word) {
  return kExtendedIndex.find(word);
}

void write_key_name(Sink& out, uint16_t key) {
  if (key < kControlKeyCount) return out.write(control_key_names[key]);
  if (key < 0x7F) return out.put(static_cast<char>(key));
  const unsigned extended = key >> 8;
  // 0x3B00 has high byte 59 and gives F1; 0x4A00 finds an empty slot at 74 and 0x007F has a low
  // byte, so both fall through to hex.
  if ((key & 0xFF) == 0 && extended < kExtendedKeyCount && extended_key_names[extended][0] != '\0')
    return out.write(extended_key_names[extended]);
  write_hex_word(out, key);
}

}  // namespace keys
